// Stubs of stored subprograms on a session connected through the non-native
// adapter: the adapter supplies the stub's source when the session's own
// namespaces do not resolve a name; a native session never asks it.
#include <unistd.h>

#include <filesystem>

#include "../interp/interp_fixture.h"
#include "core/environment.h"
#include "db/session.h"
#include "foundation/qzpoc.h"
#include "packages/sqzod.h"
#include "units/qzpss.h"
#include "units/qzppu.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

class AdapterStubTest : public interpfx::InterpTest {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "qzpss-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    InterpTest::SetUp();
    ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
    sqzodsetpath(QZ_ADAPTER_PATH);
    take();
  }
  void TearDown() override {
    InterpTest::TearDown();
    core::unsetEnv("HALVEC_DATA_DIR");
    fs::remove_all(dir);
  }
  db::Session& database() { return *cx->connection->main.service; }
  fs::path dir;
};

TEST_F(AdapterStubTest, TheAdapterServesStubsOnlyToANonNativeSession) {
  // Native: the adapter's names are unknown.
  EXPECT_EQ(lines({"BEGIN vox_ping; END;"}), kQziinFailed);
  take();
  database().setNonNative(true);
  EXPECT_EQ(lines({"BEGIN vox_ping; vox_ping; END;"}), 0) << take();
  // One stub, made once, under the adapter's name.
  qzppu* stub = qzpssfind(env, *cx, "", "vox_ping");
  ASSERT_NE(stub, nullptr);
  EXPECT_TRUE(qzpsscall(*stub));
  EXPECT_EQ(qzpssfind(env, *cx, "", "VOX_PING"), stub);
  EXPECT_EQ(stub->explicitName.value_or(""), "VOX_PING");
  // A name the adapter does not serve stays unknown.
  EXPECT_EQ(qzpssfind(env, *cx, "", "other"), nullptr);
  database().setNonNative(false);
}

}  // namespace
