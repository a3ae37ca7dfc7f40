// CONTEXT: named sessions made, listed, switched and dropped through the
// interpreter of a session made by the host's start-up.
#include <gtest/gtest.h>

#include <string>

#include "common/env.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "interp/qziin.h"
#include "interp/qzict.h"
#include "packages/qzpbu.h"

namespace {

using namespace qz;

TEST(NamedSessions, ContextNewListUseDrop) {
  common::Env env;
  qzpcxhandle first(qzpbuhalveccxinit(env, nullptr, nullptr));
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->sessionList);
  std::string out;
  first->messageHook = [&out](common::Env&, qzpcx&, std::string_view t) -> common::MsgCode {
    out += std::string(t);
    return 0;
  };
  qziin* in = qziinof(*first);
  ASSERT_NE(in, nullptr);
  // The named-session switch (a preference) on: the table gets CONTEXT.
  first->mode |= kQzpcxSharedInterpreter;
  in->table = qzictcreate(env, *first);
  auto line = [&](std::string_view t) { return qziininterpret(env, *in, std::string(t) + "\n", true); };
  auto take = [&] {
    std::string s = std::move(out);
    out.clear();
    return s;
  };
  qzpcl& list = *first->sessionList;

  // Without NAMED the command does nothing: a bare CONTEXT succeeds, any
  // other keyword is left over.
  EXPECT_EQ(line(".context"), 0);
  EXPECT_EQ(line(".context list"), kQziinFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzikp", 2));
  env.errors().clear();
  EXPECT_EQ(take(), "");
  ASSERT_EQ(line(".context named new second"), 0);
  ASSERT_EQ(list.members.count(), 2u);
  EXPECT_EQ(list.active, first.get());
  EXPECT_EQ(line(".context named list"), 0);
  EXPECT_EQ(take(), "Named sessions:\n  DEFAULT (active)\n  SECOND\n");
  ASSERT_EQ(line(".context named use second"), 0);
  EXPECT_NE(list.active, first.get());
  EXPECT_EQ(list.active->sessionName.value_or(""), "SECOND");
  ASSERT_EQ(line(".context named use default"), 0);
  EXPECT_EQ(line(".context named use nosuch"), kQziinFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzcte", 2));
  env.errors().clear();
  EXPECT_EQ(line(".context named new"), kQziinFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzcte", 1));
  env.errors().clear();
  EXPECT_EQ(line(".context named drop second noconfirm"), 0);
  EXPECT_EQ(list.members.count(), 1u);
  // The default session is never dropped.
  EXPECT_EQ(line(".context named drop default"), kQziinFailed);
  env.errors().clear();
}

}  // namespace
