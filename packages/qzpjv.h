// The Java state of a session: which Java VM serves it (one in the process,
// or a controller process reached through a pipe) and its owner session.
// Starting a VM comes with the Java bridge; until then the state only
// records what the session asked for.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

class qzpjv {
 public:
  std::optional<std::string> pipeName;  // the controller's pipe, when one is used
  qzpcx* owner = nullptr;
  void* field = nullptr;                 // the field offered through word 98
};

std::unique_ptr<qzpjv> qzpjvcreate(common::Env& env, const char* pipeName);
common::MsgCode qzpjvdestroy(common::Env& env, std::unique_ptr<qzpjv> jv);

}  // namespace qz
