// Session services the hosts build on: the text of a question, so that a
// host's own confirm hook can show it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// The text of question `code` (class c) filled with its arguments.
common::MsgCode qzpcxquestion(common::Env& env, qzpcx& cx, common::MsgCode code,
                              std::span<const std::string_view> args, std::string& question);

// While it lives, each question the session asks is asked once: a repeat of
// the same question is given the first answer. Units made together (a
// package's specification and body) are then replaced, or kept, together.
class qzpcxoneanswer {
 public:
  explicit qzpcxoneanswer(qzpcx& cx);
  ~qzpcxoneanswer();
  qzpcxoneanswer(const qzpcxoneanswer&) = delete;
  qzpcxoneanswer& operator=(const qzpcxoneanswer&) = delete;

  // The first argument of the question answered No, when one was.
  const std::optional<std::string>& declined() const;

 private:
  struct State;
  qzpcx& cx_;
  std::shared_ptr<State> state_;
};

}  // namespace qz
