// Services a session offers the host and the other subsystems: questions,
// suspending and resuming the running program, the remote-debugger test.
#include <string>
#include <utility>

#include "common/console.h"
#include "common/env.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxsvc.h"
#include "foundation/qzpst.h"
#include "foundation/qzpsu.h"
#include "foundation/qzxst.h"
#include "packages/qzpcd.h"

namespace qz {

namespace {
// Builds question texts, obtains yes or no answers, and passes suspend and resume requests on to
// the program's run. qzpcxconfirm tries suppression first, then the context's confirm hook, then
// the console. qzpcxoneanswer puts its own hook in that place while it lives and calls
// qzpcxconfirm again for a code it has not seen.
constexpr std::size_t kQuestionRoom = 256;
constexpr common::MsgCode kNoRun = common::msgcode("qzpcx", 2);
}  // namespace

common::MsgCode qzpcxquestion(common::Env& env, qzpcx& cx, common::MsgCode code,
                              std::span<const std::string_view> args, std::string& question) {
  if (common::MsgCode rc = qzpstfind(env, cx, 2, code, question, kQuestionRoom - 1)) return rc;
  // Without arguments the text is returned unformatted, so a percent sign in it stays as written.
  if (args.empty()) return 0;
  std::string formatted;
  if (common::MsgCode rc = qzxstprintf(env, formatted, kQuestionRoom, question, args, {})) return rc;
  question = std::move(formatted);
  return 0;
}

common::MsgCode qzpcxconfirm(common::Env& env, qzpcx& cx, common::MsgCode code,
                             std::span<const std::string_view> args, int& answer) {
  // A suppressed question counts as answered Yes, and neither hook nor console sees it.
  if (qzpsuissuppressed(env, cx, 0, code)) {
    answer = 1;
    return 0;
  }
  if (cx.confirmHook) return cx.confirmHook(env, cx, code, args, answer);
  std::string question;
  if (common::MsgCode rc = qzpcxquestion(env, cx, code, args, question)) return rc;
  common::Console console;
  std::optional<std::string> reply = console.ask(env, question);
  if (!reply) return env.errors().last();
  // Only the first character counts: "yes" and "Y" give 1, while "no", " y" and an empty reply
  // give 0.
  answer = (!reply->empty() && (reply->front() == 'y' || reply->front() == 'Y')) ? 1 : 0;
  return 0;
}

common::MsgCode qzpcxsuspend(qzpcx& cx, std::span<qzaac* const> stopList) {
  common::Env& env = *cx.env;
  if (!cx.running) {
    env.errors().push(kNoRun);
    return kNoRun;
  }
  return qzpxcsuspend(env, *cx.running, stopList);
}

int qzpcxrsume(qzpcx& cx) {
  common::Env& env = *cx.env;
  if (!cx.runList || cx.runList->empty()) {
    env.errors().push(kNoRun);
    return 2;
  }
  // The last run in the list is the one resumed.
  return qzpxcrun(env, *cx.runList->at(cx.runList->count() - 1));
}

common::MsgCode qzpcxregistericds(qzpcx& cx, const void* table, std::string_view package,
                                  std::size_t count) {
  return qzpcdregister(*cx.env, cx, table, package, count);
}

// Held by shared pointer from both the object and its hook, so a hook call in progress keeps it
// alive.
struct qzpcxoneanswer::State {
  ConfirmHook saved;
  std::map<common::MsgCode, int> answers;
  std::optional<std::string> declined;
};

qzpcxoneanswer::qzpcxoneanswer(qzpcx& cx) : cx_(cx), state_(std::make_shared<State>()) {
  state_->saved = cx.confirmHook;
  cx.confirmHook = [state = state_](common::Env& env, qzpcx& cx, common::MsgCode code,
                                    std::span<const std::string_view> args, int& answer) {
    // The hook is swapped out below: only the local copy is used from here.
    const std::shared_ptr<State> st = state;
    // Answers are keyed by code alone; the arguments play no part in finding a repeat.
    if (auto it = st->answers.find(code); it != st->answers.end()) {
      answer = it->second;
      return common::MsgCode{0};
    }
    // With the earlier hook back in place, qzpcxconfirm cannot call this one again without end.
    // Moving the function object may also move its captures, which is why st was copied first.
    ConfirmHook self = std::exchange(cx.confirmHook, st->saved);
    const common::MsgCode rc = qzpcxconfirm(env, cx, code, args, answer);
    cx.confirmHook = std::move(self);
    // A failed question is not remembered, so the next one with that code is asked anew.
    if (!rc) st->answers[code] = answer;
    if (!rc && !answer && !args.empty() && !st->declined) st->declined = std::string(args.front());
    return rc;
  };
}

// Nested objects must end in reverse order of creation; otherwise the hook of one already gone
// would be put back.
qzpcxoneanswer::~qzpcxoneanswer() { cx_.confirmHook = std::move(state_->saved); }

const std::optional<std::string>& qzpcxoneanswer::declined() const { return state_->declined; }

}  // namespace qz
