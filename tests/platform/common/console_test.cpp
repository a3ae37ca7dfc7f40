/*
 * Runs a console over in-memory streams to check that each question is written out and answered by
 * one input line, without its line ending and at full length, until the input ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/codes.h"
#include "common/console.h"
#include "common/env.h"

using namespace common;

TEST(Console, AsksAndReadsAnswerLines) {
  Env env;
  std::string input = "yes\r\n" + std::string(5000, 'n') + "\nlast";
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  char* out = nullptr;
  std::size_t outSize = 0;
  std::FILE* o = open_memstream(&out, &outSize);
  Console con(in, o);
  EXPECT_EQ(con.ask(env, "Sure? "), "yes");
  EXPECT_EQ(con.ask(env, "Q2 "), std::string(5000, 'n'));
  EXPECT_EQ(con.ask(env, "Q3 "), "last");
  EXPECT_EQ(con.ask(env, "Q4 "), std::nullopt);
  EXPECT_EQ(env.errors().last(), codes::kConsoleEnd);
  con.print("done\n");
  // Closing the memory stream brings out and outSize up to date.
  std::fclose(o);
  EXPECT_EQ(std::string(out, outSize), "Sure? Q2 Q3 Q4 done\n");
  std::free(out);
  std::fclose(in);
}
