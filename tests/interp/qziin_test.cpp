/*
 * Checks that a message reaches the context's hook first and the log file after it, the latter
 * just while logging is on, and that the quiet flag or a failing hook stops it.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "common/env.h"
#include "interp/qziin.h"

namespace {
// Reading to the end leaves the file position there, so a later message would be appended, not
// written over earlier text.
std::string readAll(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}
}  // namespace

TEST(Qziinmessage, ShowsThroughTheSessionAndLogs) {
  common::Env env;
  qz::qzpcx cx(env);
  std::string shown;
  cx.messageHook = [&](common::Env&, qz::qzpcx&, std::string_view t) {
    shown += t;
    return common::MsgCode{0};
  };
  qz::qziin in(cx);
  cx.interpreter = &in;
  in.log = std::tmpfile();
  EXPECT_EQ(qz::qziinmessage(env, in, "one\n"), 0u);
  in.flags |= qz::kQziinLogging;
  EXPECT_EQ(cx.interpreter->message(env, "two\n"), 0u);
  EXPECT_EQ(shown, "one\ntwo\n");
  EXPECT_EQ(readAll(in.log), "two\n");  // logged only while logging is on
  // Logging is still set here, so quiet alone must silence both hook and log.
  in.flags |= qz::kQziinQuiet;
  EXPECT_EQ(qz::qziinmessage(env, in, "three\n"), 0u);
  EXPECT_EQ(shown, "one\ntwo\n");
  EXPECT_EQ(readAll(in.log), "two\n");
}

TEST(Qziinmessage, HookFailureIsReturnedAndNothingLogged) {
  common::Env env;
  qz::qzpcx cx(env);
  const common::MsgCode failure = common::msgcode("qzucx", 9);
  cx.messageHook = [&](common::Env& e, qz::qzpcx&, std::string_view) {
    e.errors().push(failure);
    return e.errors().last();
  };
  qz::qziin in(cx);
  in.flags = qz::kQziinLogging;
  in.log = std::tmpfile();
  EXPECT_EQ(qz::qziinmessage(env, in, "x\n"), failure);
  EXPECT_EQ(readAll(in.log), "");
}
