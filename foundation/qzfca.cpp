// Protected engine calls.
#include "foundation/qzfca.h"

#include <algorithm>
#include <vector>

#include "common/env.h"
#include "engine/kernel_error.h"
#include "engine/vm.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"

namespace qz {

namespace {

// One protected frame on the instance's frame chain, removed on every path.
class Frame {
 public:
  explicit Frame(qzhvsinstance* in) : in_(in) {
    if (!in_) return;
    link_ = in_->topFrame;
    ++in_->frameDepth;
    in_->topFrame = this;
  }
  ~Frame() { close(); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  // Closes the frame; false when another frame was left on top (the chain
  // is repaired to the frame below this one all the same).
  bool close() {
    if (!in_ || closed_) return true;
    closed_ = true;
    bool inOrder = in_->topFrame == this;
    in_->topFrame = link_;
    --in_->frameDepth;
    return inOrder;
  }

 private:
  qzhvsinstance* in_;
  const void* link_ = nullptr;
  bool closed_ = false;
};

void showAndClear(common::Env& env, qzpcx& cx, std::vector<engine::KernelMessage>& errors) {
  if (!cx.interpreter) return;
  while (!errors.empty()) {
    cx.interpreter->message(env, engine::kernelMessageText(errors.back()) + "\n");
    errors.pop_back();
  }
  errors.clear();
}

}  // namespace

common::MsgCode qzfcakgerr(common::Env& env, qzpcx& cx) {
  if (qzhvsinstance* in = qzhvsof(cx)) showAndClear(env, cx, in->errors);
  return 0;
}

bool qzfcaprotect(common::Env& env, qzpcx& cx, qzfcaon on, const std::function<void()>& call) {
  qzhvsinstance* in = qzhvsof(cx);
  // Without an engine instance the caught errors are reported at once.
  std::vector<engine::KernelMessage> local;
  std::vector<engine::KernelMessage>& pending = in ? in->errors : local;
  Frame frame(in);
  try {
    call();
  } catch (const engine::KernelError& e) {
    frame.close();
    pending.insert(pending.end(), e.messages().begin(), e.messages().end());
    // A kernel error made without a message carries only an unnumbered
    // placeholder, which says no more than qzfca 1 does.
    const bool says = std::any_of(e.messages().begin(), e.messages().end(),
                                  [](const engine::KernelMessage& m) { return m.number != 0; });
    const bool shown = on == qzfcaon::Explain && cx.interpreter && says;
    if (on == qzfcaon::Report || shown) showAndClear(env, cx, pending);
    if (on != qzfcaon::Report && !shown) env.errors().push(kQzfcaKernel);
    return false;
  }
  if (!frame.close()) {
    // A frame opened inside was left open: the chain is repaired; the fault
    // is reported like a kernel error, and the call's result still stands.
    pending.push_back({engine::kKernelFrameOrder, "protected frame left out of order"});
    showAndClear(env, cx, pending);
  }
  return true;
}

common::MsgCode qzfca19pkamh2(common::Env& env, qzpcx& cx, std::string_view text,
                              const engine::CompileOptions& options, engine::UnitResolver* resolver,
                              engine::CompileResult& result) {
  if (!qzfcaprotect(env, cx, qzfcaon::Push,
                    [&] { result = engine::compileUnit({}, text, {}, options, resolver); }))
    return kQzfcaKernel;
  return 0;
}

const void* qzfca00kgiinl(common::Env& env, qzpcx& cx, engine::vm::Session& session,
                          std::shared_ptr<const engine::CheckedUnit> unit) {
  return qzfcaresult<const void*>(env, cx, nullptr, [&]() -> const void* {
    std::string error;
    const engine::vm::Proto* main = session.load(std::move(unit), error);
    if (!error.empty()) engine::raiseKernelError(6550, error);
    return main;
  });
}

bool qzfcarun(common::Env& env, qzpcx& cx, engine::vm::Session& session, const void* main,
              engine::vm::RunResult& result) {
  return qzfcaprotect(env, cx, qzfcaon::Report, [&] {
    result = session.run(static_cast<const engine::vm::Proto*>(main));
  });
}

void qzfcakgisdl(common::Env& env, qzpcx& cx, engine::vm::Session& session) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] { session.resetPackages(); });
}

int qzfca22puiclosesess(common::Env& env, qzpcx& cx, engine::vm::Session* session) {
  return qzfcaresult<int>(env, cx, 0, [&] {
    if (qzhvsinstance* in = qzhvsof(cx)) in->closeSession(session);
    return 0;
  });
}

int qzfca21puiswitchhst(common::Env& env, qzpcx& cx, qzpochost* from, qzpochost* to, int which) {
  return qzfcaresult<int>(env, cx, 0, [&] {
    qzhvsinstance* in = qzhvsof(cx);
    if (!in) return 0;
    if (which == 1 || in->host == from) in->host = to;
    in->hostBound = to != nullptr;
    return 1;
  });
}

void qzfca23puiclosehst(common::Env& env, qzpcx& cx) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] {
    if (qzhvsinstance* in = qzhvsof(cx)) in->hostBound = false;
  });
}

int qzfca24kguutrb(common::Env& env, qzpcx& cx, int) {
  return qzfcaresult<int>(env, cx, 0, [&] {
    qzhvsinstance* in = qzhvsof(cx);
    if (!in) return 0;
    ++in->unitBrackets;
    return 1;
  });
}

void qzfca25kguutrc(common::Env& env, qzpcx& cx) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] {
    qzhvsinstance* in = qzhvsof(cx);
    if (!in || in->unitBrackets == 0) engine::raiseKernelError(17098, "no open unit bracket to close");
    --in->unitBrackets;
  });
}

void qzfca26kguqsdh(common::Env& env, qzpcx& cx, qzpochost* host) {
  qzfcaprotect(env, cx, qzfcaon::Report, [&] {
    if (qzhvsinstance* in = qzhvsof(cx)) in->host = host;
  });
}

}  // namespace qz
