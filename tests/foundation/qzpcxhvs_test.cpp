// The engine seam on the Halvec engine: the host's start-up installs it,
// sessions of a family share one instance, STANDARD is the engine's own.
#include <gtest/gtest.h>

#include "engine/compile.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "foundation/qzpks.h"
#include "packages/qzpbu.h"
#include "session_fixture.h"

namespace {

using namespace qz;

class HostEngine : public fixtures::SessionTest {};

TEST_F(HostEngine, StartUpInstallsTheEngineAndRegistersStandardFromIt) {
  // Uninstalls any engine set before, so that the one found below must have been installed by
  // qzpbuhalveccxinit.
  qzpcxsetengine(nullptr);
  qzpcxhandle h(qzpbuhalveccxinit(env, nullptr, nullptr));
  ASSERT_TRUE(h);
  EXPECT_EQ(qzpcxinstalledengine(), &qzpcxhvsengine());
  EXPECT_FALSE(h->engineAbsent);
  ASSERT_TRUE(h->instance);
  EXPECT_EQ(h->kernel, h->instance.get());
  auto standard = engine::standardUnit();
  EXPECT_EQ(h->instance->standard, standard);
  ASSERT_EQ(h->builtinRows->size(), 1u);
  // The row's image is the address of the engine's own unit, which is what tells this STANDARD
  // from one made elsewhere.
  EXPECT_EQ((*h->builtinRows)[0].image, standard.get());

  qzpcx* second = qzpbuhalveccxinit(env, h.get(), "SECOND");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->instance, h->instance);
}

TEST_F(HostEngine, StandardFromElsewhereIsRefused) {
  static const int foreign = 0;
  // Name, owner and kind are those of an acceptable STANDARD; only the image address is not the
  // engine's, and that brings the refusal.
  const qzpbuattr attr{kQzpbuMakeUnit, "STANDARD", 0, "SYS", kQzpbuSpec, nullptr, &foreign};
  auto a = fixtures::standardAttrs();
  a.builtins = &attr;
  EXPECT_EQ(qzpcccreate(env, a), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpcxEngineRefused);
}

TEST_F(HostEngine, UserNameReachesEveryEngineSession) {
  auto h = make();
  qzhvsinstance* in = h->instance.get();
  h->kernelSessions->clear();
  qzpks* first = qzpkscreate(env, *h);
  qzpks* second = qzpkscreate(env, *h);
  ASSERT_TRUE(first && second);
  qzpcxattrs u;
  fixtures::words(u, 0, w2::kUserName, 0);
  u.userName.text = "SCOTT";
  ASSERT_EQ(qzpcxset(*h, u), 0u);
  EXPECT_EQ(in->userOf(first->session), "SCOTT");
  EXPECT_EQ(in->userOf(second->session), "SCOTT");
  // The name has to reach second as well, yet the engine is left with first as its current
  // session, though second was created later.
  EXPECT_EQ(in->currentSession(), first->session);
}

}  // namespace
