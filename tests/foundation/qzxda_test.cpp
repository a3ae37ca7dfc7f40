/*
 * Checks how qzxdacall turns the nonzero result of a date function into an error, and that the
 * session log stays closed. Without a running session the call returns kDateError and leaves the
 * message text on the error stack. With a running one, the error goes to the session's
 * raiseDateError, which here throws so that the test can catch it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/env.h"
#include "foundation/qzxda.h"
#include "foundation/qzxlg.h"

using namespace qz;

namespace {
struct KernelError : std::runtime_error {
  int number;
  explicit KernelError(int n) : std::runtime_error("kernel"), number(n) {}
};
struct FakeSession : qzxdaSession {
  bool running = false;
  bool raisesDateErrors() const override { return running; }
  void raiseDateError(int error) override { throw KernelError(error); }
};
}  // namespace

TEST(DateErrors, OutsideAnEngineRunTheCallFailsWithTheErrorText) {
  common::Env env;
  qzxda ctx(env);
  ctx.messageText = [](int n) { return "not a valid month (" + std::to_string(n) + ")"; };
  EXPECT_EQ(qzxdacall(ctx, [] { return 0; }), 0u);
  EXPECT_EQ(env.errors().count(), 0);
  FakeSession session;  // present but not running
  ctx.setSession(&session);
  // The low 16 bits of 0x11843 are 0x1843, which is 6211 in the text below.
  EXPECT_EQ(qzxdacall(ctx, [] { return 0x11843; }), kDateError);  // cut to 16 bits
  ASSERT_EQ(env.errors().count(), 1);
  EXPECT_EQ(env.errors().entry(-1)->code, common::msgcode("qzxda", 1));
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "not a valid month (6211)");
}

TEST(DateErrors, InsideAnEngineRunTheErrorIsRaisedIntoTheEngine) {
  common::Env env;
  qzxda ctx(env);  // no message hook: a plain text
  FakeSession session;
  session.running = true;
  ctx.setSession(&session);
  try {
    qzxdacall(ctx, [] { return 1843; });
    FAIL() << "the date error was not raised";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.number, 1843);
  }
  // The entry is pushed before the session raises the error, so it survives the throw.
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "date conversion error 1843");
}

TEST(SessionLog, IsNeverOpened) {
  common::Env env;
  // Any non-null address serves here, since the test only checks that init resets it.
  qzxlg* log = reinterpret_cast<qzxlg*>(&env);
  EXPECT_EQ(qzxlginit(env, &log), 0u);
  EXPECT_EQ(log, nullptr);
  qzxlgprint(env, "qzpcxcreate", "opened log file");
  qzxlgdestroy(env, log);
  EXPECT_EQ(env.errors().count(), 0);
}
