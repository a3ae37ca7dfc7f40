/*
 * Checks how entries on the error stack become the text a user reads. An entry's code gives a key
 * such as qzpcxe21, the key finds a text in the session's resource file, the directives in it take
 * the entry's arguments, and a prefix such as QZPCX-21 goes in front. A text that is absent or
 * unusable is replaced by that of error qzper 1, and if that fails too, by one built into the
 * code. Many tests also look at the stack afterwards, because a lookup can push errors of its own
 * there.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "fixtures.h"
#include "foundation/qzper.h"
#include "foundation/qzpst.h"
#include "nls/nls.h"

using fixtures::Session;

namespace {
using common::msgcode;

// A key is the module, a class letter and the number. Of the qzpcx errors, 21 to 25 are usable, 30
// to 35 each hold a directive the formatter refuses, and 40 is longer than the 512 bytes a text
// may have. Number 99 is left out on purpose: tests use it as the code without a text.
const std::string kTexts =
    "[string]\n"
    "qzpers1 = \"%s%s-%d: \"\n"
    "qzpere1 = Unusable text for %s\n"
    "qzpere2 = No text for %s\n"
    "qzpcxe21 = Cannot attach %s to %s\n"
    "qzpcxe22 = Swapped %[2]s then %[1]s\n"
    "qzpcxe23 = Mixed %s %[1]s %s\n"
    "qzpcxe24 = No directives here.\n"
    "qzpcxe25 = Ends with %s\n"
    "qzpcxe30 = Bad %d directive\n"
    "qzpcxe31 = Bad %% directive\n"
    "qzpcxe32 = Bad %[0]s index\n"
    "qzpcxe33 = Far %[3]s index\n"
    "qzpcxe34 = Unclosed %[1s\n"
    "qzpcxe35 = Ends in %\n"
    "qzpcxe40 = " + std::string(600, 'y') + "\n"
    "qzpcxs3 = A string\n"
    "qzucxc3 = Really?\n"
    "qzchah1 = Help\n";

common::ErrorEntry entry(common::MsgCode code, std::vector<std::string> args = {}) {
  return {code, std::move(args)};
}

std::string format(Session& s, const common::ErrorEntry& e, std::size_t room = 510,
                   bool* tooLong = nullptr) {
  std::string out;
  bool tl = false;
  qz::qzperformat(s.env, s.cx, e, out, room, tl);
  if (tooLong) *tooLong = tl;
  return out;
}

// Collects what the session shows.
struct Shown {
  std::vector<std::string> lines;
  // The hook keeps the address of this object, so it must stay alive and in place while the
  // session can show messages.
  void attach(qz::qzpcx& cx) {
    cx.messageHook = [this](common::Env&, qz::qzpcx&, std::string_view t) {
      lines.emplace_back(t);
      return common::MsgCode{0};
    };
  }
};
}  // namespace

TEST(MessageKeys, ModuleClassAndNumber) {
  EXPECT_EQ(qz::qzpstkey(msgcode("qzpcx", 21), 'e'), "qzpcxe21");
  EXPECT_EQ(qz::qzpstkey(msgcode("qzucx", 3), qz::qzpstclass(2)), "qzucxc3");
  EXPECT_EQ(qz::qzpstkey(msgcode("sqzfi", 0), 's'), "sqzfis0");
  EXPECT_EQ(qz::qzpstclass(0), 's');
  EXPECT_EQ(qz::qzpstclass(1), 'h');
  EXPECT_EQ(qz::qzpstclass(7), '?');
  // The packing: five letters of five bits above a seven-bit number.
  EXPECT_EQ(msgcode("qzpcx", 21), (16u << 27 | 25u << 22 | 15u << 17 | 2u << 12 | 23u << 7 | 21u));
}

TEST(Qzpstfind, ReadsByClass) {
  Session s(kTexts);
  std::string t;
  EXPECT_EQ(qz::qzpstfind(s.env, s.cx, 2, msgcode("qzucx", 3), t), 0u);
  EXPECT_EQ(t, "Really?");
  EXPECT_EQ(qz::qzpstfind(s.env, s.cx, 1, msgcode("qzcha", 1), t), 0u);
  EXPECT_EQ(t, "Help");
  // A missing text stays on the caller's stack.
  EXPECT_EQ(qz::qzpstfind(s.env, s.cx, 1, msgcode("qzpcx", 3), t), msgcode("qzprf", 5));
  // Index -1 is the newest entry. Its argument is the key that was not found: class 1 gives the
  // letter h, hence qzpcxh3.
  EXPECT_EQ(s.env.errors().entry(-1)->args.at(0), "qzpcxh3");
  s.cx.resfile.reset();
  // Class 0 asks for qzpcxs3, which kTexts does hold. Without a resource file the answer is still
  // the error for a missing text.
  EXPECT_EQ(qz::qzpstfind(s.env, s.cx, 0, msgcode("qzpcx", 3), t), msgcode("qzprf", 5));
}

TEST(Qzperformat, OwnTextWithPrefixAndArguments) {
  Session s(kTexts);
  struct Case {
    unsigned number;
    std::vector<std::string> args;
    const char* text;
  };
  // In text 23 the first %s takes A, %[1]s takes A again by its number, and the last %s takes B:
  // an indexed directive does not move the sequence of the plain ones.
  const Case cases[] = {
      {21, {"A", "B"}, "QZPCX-21: Cannot attach A to B"},
      {22, {"A", "B"}, "QZPCX-22: Swapped B then A"},
      {23, {"A", "B"}, "QZPCX-23: Mixed A A B"},
      {24, {"A", "B", "C"}, "QZPCX-24: No directives here."},  // surplus arguments ignored
      {24, {}, "QZPCX-24: No directives here."},
  };
  for (const auto& c : cases) {
    std::string out = format(s, entry(msgcode("qzpcx", c.number), c.args));
    EXPECT_EQ(out, c.text);
  }
  EXPECT_EQ(s.env.errors().count(), 0);
}

TEST(Qzperformat, UnusableTextsGoThroughTheSubstitute) {
  Session s(kTexts);
  for (unsigned n : {30u, 31u, 32u, 33u, 34u, 35u, 99u}) {
    std::string out = format(s, entry(msgcode("qzpcx", n), {"A", "B"}));
    // The substitute's argument is the original error with its number padded to five digits, so 30
    // shows as QZPCX-00030, followed by the arguments joined with commas. The message prefix
    // itself is not padded.
    std::string expect = "QZPER-1: Unusable text for QZPCX-" +
                         std::string(n < 10 ? "0000" : "000") + std::to_string(n) + ": A, B";
    EXPECT_EQ(out, expect) << n;
  }
  // The text was cut to 512 bytes, then could not fit the room.
  EXPECT_EQ(format(s, entry(msgcode("qzpcx", 40)), 100).substr(0, 24), "QZPER-1: Unusable text f");
  // A long argument is cut, marked, to leave room for the text after it,
  // so the message keeps its words.
  std::string out = format(s, entry(msgcode("qzpcx", 25), {std::string(600, 'a')}), 100);
  // The result fills the room exactly: 20 characters of prefix and text, 77 of the argument and 3
  // dots make 100.
  EXPECT_EQ(out, "QZPCX-25: Ends with " + std::string(77, 'a') + "...");
  out = format(s, entry(msgcode("qzpcx", 21), {std::string(600, 'a'), "B"}), 100);
  EXPECT_TRUE(out.starts_with("QZPCX-21: Cannot attach aaa")) << out;
  EXPECT_TRUE(out.ends_with("... to B")) << out;
  EXPECT_LE(out.size(), 100u);
}

TEST(Qzperformat, FallbackChainEndsInTheBuiltInText) {
  // Without error qzper 1's text the last resort shows the rendering.
  Session s("[string]\nqzpers1 = \"%s%s-%d: \"\nqzpcxe30 = Bad %d\n");
  // Three stages are seen here: the text for 30 has a refused directive, the table has no qzpere1
  // to replace it, and so the built-in text shows error qzper 1 with the original error as its
  // argument.
  EXPECT_EQ(format(s, entry(msgcode("qzpcx", 30), {"A"})),
            "Message file unavailable (Error: QZPER-00001: QZPCX-00030: A)");
  // Error qzper 1 itself, with and without its argument.
  EXPECT_EQ(format(s, entry(msgcode("qzper", 1), {"X"})),
            "Message file unavailable (Error: QZPER-00001: X)");
  EXPECT_EQ(format(s, entry(msgcode("qzper", 1))), "Message file unavailable (Error: )");
  // No resource file at all.
  s.cx.resfile.reset();
  EXPECT_EQ(format(s, entry(msgcode("qzpcx", 21), {"A", "B"})),
            "Message file unavailable (Error: QZPER-00001: QZPCX-00021: A, B)");
  // The last resort cut to the room sets the too-long flag.
  bool tooLong = false;
  std::string out = format(s, entry(msgcode("qzpcx", 21)), 20, &tooLong);
  EXPECT_TRUE(tooLong);
  // With a room of 20 the built-in text keeps 19 characters.
  EXPECT_EQ(out, "Message file unavai");
  EXPECT_EQ(s.env.errors().count(), 0);  // formatting left nothing behind
}

TEST(Qzperformat, MissingPrefixFormatLeavesTheTextAlone) {
  Session s("[string]\nqzpcxe21 = Plain %s\n");
  // Without qzpers1 only the prefix is lost. The text and its argument are still used, and the
  // substitute is not called in.
  EXPECT_EQ(format(s, entry(msgcode("qzpcx", 21), {"A"})), "Plain A");
  // The prefix lookup's error stays on the frame.
  ASSERT_EQ(s.env.errors().count(), 1);
  EXPECT_EQ(s.env.errors().entry(0)->code, msgcode("qzprf", 5));
}

TEST(Qzperformat, LengthIsTheWholeText) {
  Session s(kTexts);
  // Starts as true, so that the false expected below proves the call writes the flag on success
  // too.
  bool tooLong = true;
  std::string out;
  qz::qzperformat(s.env, s.cx, entry(msgcode("qzpcx", 21), {"A", "B"}), out, 510, tooLong);
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(out.size(), std::string("QZPCX-21: Cannot attach A to B").size());
}

TEST(Qzperfind, CutTextsAndUnreadableFiles) {
  Session s(kTexts);
  std::string t;
  bool tooLong = false;
  qz::qzperfind(s.env, s.cx, msgcode("qzpcx", 40), t, 512, tooLong);
  EXPECT_EQ(t.size(), 512u);
  EXPECT_TRUE(tooLong);
  EXPECT_EQ(s.env.errors().count(), 0);  // the warning went with the nested frame
  // The string still holds the 512 characters of the call before, so the empty result shows that a
  // missing text clears it.
  qz::qzperfind(s.env, s.cx, msgcode("qzpcx", 99), t, 512, tooLong);
  EXPECT_EQ(t, "");

  // A file that cannot be read: its errors go to the diagnostic output only.
  // (An open file that holds the text would be used, so close the first.)
  qz::qzprfclose(s.env, *s.cx.resfile);
  Session bad("not a resource file\n");
  std::FILE* diag = std::tmpfile();
  bad.env.setDiag(diag);
  qz::qzperfind(bad.env, bad.cx, msgcode("qzpcx", 21), t, 512, tooLong);
  EXPECT_EQ(t, "");
  EXPECT_EQ(bad.env.errors().count(), 0);
  std::rewind(diag);
  char line[100] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, diag));
  EXPECT_STREQ(line, "QZPRF-00003\n");
  std::fclose(diag);
  // The environment outlives the stream and must not keep a pointer to a closed file.
  bad.env.setDiag(nullptr);
}

TEST(Qzperperrors, NewestFirstOneLineEach) {
  Session s(kTexts);
  Shown shown;
  shown.attach(s.cx);
  s.env.errors().push(msgcode("qzpcx", 21), {"a", "b"});
  s.env.errors().push(msgcode("qzpcx", 24));
  s.env.errors().push(msgcode("qzpcx", 22), {"1", "2"});
  qz::qzperperrors(s.env, s.cx, false);
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"QZPCX-22: Swapped 2 then 1\n",
                                                   "QZPCX-24: No directives here.\n",
                                                   "QZPCX-21: Cannot attach a to b\n"}));
  EXPECT_EQ(s.env.errors().count(), 3);
  // Passing false left the three entries in place, so they are shown a second time, making six
  // lines; passing true also empties the stack.
  qz::qzperperrors(s.env, s.cx, true);
  EXPECT_EQ(shown.lines.size(), 6u);
  EXPECT_EQ(s.env.errors().count(), 0);

  // Through an interpreter when the session has one.
  struct Sink : qz::MessageSink {
    std::string got;
    common::MsgCode message(common::Env&, std::string_view t) override {
      got += t;
      return 0;
    }
  } sink;
  // The interpreter takes precedence over the message hook, which is still attached: the count of
  // shown lines stays at 6.
  s.cx.interpreter = &sink;
  s.env.errors().push(msgcode("qzpcx", 24));
  qz::qzperperrors(s.env, s.cx, true);
  EXPECT_EQ(sink.got, "QZPCX-24: No directives here.\n");
  EXPECT_EQ(shown.lines.size(), 6u);
}

TEST(Qzperpushgeneric, KnownCodesKeepArgumentsUnknownOnesBecomeError2) {
  Session s(kTexts);
  qz::qzper2pushgeneric(s.env, s.cx, msgcode("qzpcx", 21), "A", "B");
  ASSERT_EQ(s.env.errors().count(), 1);
  EXPECT_EQ(s.env.errors().entry(0)->code, msgcode("qzpcx", 21));
  EXPECT_EQ(s.env.errors().entry(0)->args, (std::vector<std::string>{"A", "B"}));
  qz::qzper2pushgeneric(s.env, s.cx, msgcode("qzpcx", 99), "A", "B");
  ASSERT_EQ(s.env.errors().count(), 2);
  EXPECT_EQ(s.env.errors().entry(1)->code, msgcode("qzper", 2));
  // The only argument of error 2 is the prefix made for the unknown code, with its colon and
  // space. The caller's A and B are dropped.
  EXPECT_EQ(s.env.errors().entry(1)->args, std::vector<std::string>{"QZPCX-99: "});
  EXPECT_EQ(format(s, *s.env.errors().entry(1)), "QZPER-2: No text for QZPCX-99: ");
  qz::qzper4pushgeneric(s.env, s.cx, msgcode("qzpcx", 23), "1", "2", "3", "4");
  EXPECT_EQ(s.env.errors().entry(-1)->args.size(), 4u);
  qz::qzper0pushgeneric(s.env, s.cx, msgcode("qzpcx", 24));
  EXPECT_EQ(s.env.errors().count(), 4);  // lookups left nothing else behind

  s.cx.resfile.reset();  // no resource file: pushed unchanged
  qz::qzper1pushgeneric(s.env, s.cx, msgcode("qzpcx", 99), "x");
  EXPECT_EQ(s.env.errors().entry(-1)->code, msgcode("qzpcx", 99));
  EXPECT_EQ(s.env.errors().entry(-1)->args, std::vector<std::string>{"x"});
}

TEST(Qzpertxterr, KernelTextOnceThenNothing) {
  struct Kernel : qz::KernelErrors {
    std::uint32_t pending = 0;
    std::string message;
    std::uint32_t code(int depth) override { return depth == 1 ? pending : 0; }
    std::string text() override { return message; }
    // The session's second request finds nothing only because the first one called this after
    // reading the text.
    void clear() override { pending = 0, message.clear(); }
  } kernel;
  common::Env env;
  qz::qzpcx cx(env);
  EXPECT_FALSE(qz::qzpertxterr(env, cx));  // no kernel yet
  cx.kernel = &kernel;
  EXPECT_FALSE(qz::qzpertxterr(env, cx));
  kernel.pending = 6550;
  kernel.message = "HVS-06550: line 1, column 7";
  EXPECT_EQ(qz::qzpertxterr(env, cx).value_or(""), "HVS-06550: line 1, column 7");
  EXPECT_FALSE(qz::qzpertxterr(env, cx));
  kernel.pending = 1;
  kernel.message = std::string(2000, 'k');
  EXPECT_EQ(qz::qzpertxterr(env, cx)->size(), 1023u);
  // The message is still empty from the clear after the previous call, so a pending code alone
  // yields no text.
  kernel.pending = 1;  // an error without text
  EXPECT_FALSE(qz::qzpertxterr(env, cx));
}

TEST(UsResourceFile, EveryOwnMessageHasAUsableText) {
  // The shipped file, found through the default locations.
  fixtures::ScopedEnv unset("QNTQZRESDIR", std::nullopt);
  // Pinned like the directory above, so that the settings of the machine do not steer the search
  // for the file.
  fixtures::ScopedEnv lang("LC_ALL", "C");
  common::Env env;
  qz::qzpcx cx(env);
  cx.resfile = qz::qzprfcreate(env, {});
  // Only the listed numbers are checked, and the lists have gaps: qzpli has no 20, 40 or 42. A new
  // message has to be added here to be covered.
  const std::pair<const char*, std::vector<unsigned>> modules[] = {
      {"qzper", {1, 2}},          {"qzprf", {1, 2, 3, 4, 5, 6, 7, 8}}, {"sqzrf", {2, 3, 4, 5}},
      {"qzxst", {1, 2, 3, 4, 5, 6}}, {"qzxqu", {1}},                   {"qzxda", {1}},
      {"qzxgs", {2, 4, 5}},       {"sqzfi", {1}},
      {"cmnsv", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"cmnre", {1, 2, 3, 4}},
      // The library layer's errors, a save that fails on a full disk among them.
      {"qzpli", {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24,
                 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 43, 44, 45, 46, 47, 48, 49, 50}},
  };
  for (const auto& [module, numbers] : modules) {
    for (unsigned n : numbers) {
      std::string out;
      bool tooLong = false;
      qz::qzperformat(env, cx, {msgcode(module, n), {"ARG1", "ARG2", "ARG3"}}, out, 510, tooLong);
      std::string own = nls::toUpper(module) + "-" + std::to_string(n) + ": ";
      // A code whose text is missing or unusable would come back under QZPER-1 or as the built-in
      // text, so its own prefix shows that its own text was used. The length check after it
      // catches a text that is nearly empty.
      EXPECT_TRUE(out.starts_with(own)) << out;
      EXPECT_GT(out.size(), own.size() + 10) << out;
    }
  }
  EXPECT_EQ(env.errors().count(), 0);
  qz::qzprfdestroy(env, std::move(cx.resfile));
}
