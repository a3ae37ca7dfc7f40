// The session context: one language session. This holds what error
// reporting, message lookup and suppression read; the session's creation,
// properties and the rest of its record are added beside them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzprf;
class qzpsu;
class qzpcx;

// What the session's interpreter offers the foundation: showing one text
// (and copying it to its log). The interpreter lives in a layer above the
// foundation and implements this; the session holds it by this interface.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual common::MsgCode message(common::Env& env, std::string_view text) = 0;
};

// The kernel's error stack, as the engine offers it to the session.
class KernelErrors {
 public:
  virtual ~KernelErrors() = default;
  // Code of the error at that depth (1 = newest), 0 when there is none.
  virtual std::uint32_t code(int depth) = 0;
  // The message text of the whole kernel error stack.
  virtual std::string text() = 0;
  virtual void clear() = 0;
};

// Shows one message text in the UI; installed by the UI, else texts go to
// standard output.
using MessageHook = std::function<common::MsgCode(common::Env&, qzpcx&, std::string_view)>;

class qzpcx {
 public:
  explicit qzpcx(common::Env& env);
  ~qzpcx();
  qzpcx(const qzpcx&) = delete;
  qzpcx& operator=(const qzpcx&) = delete;

  common::Env* env;
  // Message and string texts; absent while the session is being built.
  std::unique_ptr<qzprf> resfile;
  // Suppressed messages (qzpsu entries), owned by the list.
  std::vector<std::unique_ptr<qzpsu>> suppressed;
  // The interpreter through which errors are printed; not owned.
  MessageSink* interpreter = nullptr;
  // The engine's kernel error stack; not owned.
  KernelErrors* kernel = nullptr;
  MessageHook messageHook;
};

// Shows one message text through the message hook, else on standard output.
common::MsgCode qzpcxmessage(common::Env& env, qzpcx& cx, std::string_view text);

}  // namespace qz
