// Automation plug-ins: loaded by absolute path only, once, through their
// entry point; the preference lists them and a failure carries its code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "packages/qzdoleplug.h"
#include "prefs/store.h"

namespace {

// Reads the plug-in's own count through the same invoke path the tests use. A failed read is
// reported by the expectation but does not stop the caller, which then gets whatever number the
// untouched value holds.
double registrations(qz::OleObject& o) {
  qz::OleValue v;
  qz::OleExcept ex;
  EXPECT_EQ(o.invoke("Registrations", qz::OleDispatch::PropertyGet, {}, v, ex), qz::kOleOk);
  return v.number;
}

TEST(OlePlugin, LoadsByAbsolutePathOnceAndRefusesWithACode) {
  const struct {
    std::string path;
    std::uint32_t code;
    std::string_view says;
  } cases[] = {
      {"libqzolepl.so", qz::kOleDllNotFound, "not an absolute path"},
      {"./libqzolepl.so", qz::kOleDllNotFound, "not an absolute path"},
      {"/nonexistent/libqzolepl.so", qz::kOleDllNotFound, "/nonexistent/libqzolepl.so"},
      {QZFFT_PATH, qz::kOleErrorInDll, "exports no halvec_ole_register"},
  };
  // The refusals run before the one good load, so that the lookup after the loop can show that
  // none of them registered a class.
  for (const auto& c : cases) {
    const qz::OlePluginResult r = qz::oleLoadPlugin(c.path);
    EXPECT_EQ(r.code, c.code) << c.path;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
  // This holds only while nothing earlier in the process has loaded the plug-in, since oleCreate
  // takes no session or registry to look in.
  EXPECT_EQ(qz::oleCreate("Plugin.Greeter"), nullptr);

  ASSERT_EQ(qz::oleLoadPlugin(QZOLEPL_PATH).code, 0u);
  // The lower-case spelling is deliberate: the class must be found whatever the case of its name.
  auto greeter = qz::oleCreate("plugin.greeter");
  ASSERT_NE(greeter, nullptr);
  qz::OleValue put = qz::OleValue::ofText("Hi"), name = qz::OleValue::ofText("you"), out;
  qz::OleExcept ex;
  ASSERT_EQ(greeter->invoke("Greeting", qz::OleDispatch::PropertyPut, {&put, 1}, out, ex), qz::kOleOk);
  ASSERT_EQ(greeter->invoke("Greet", qz::OleDispatch::Method, {&name, 1}, out, ex), qz::kOleOk);
  EXPECT_EQ(out.text, "Hi, you");
  // A second load answers the first one's outcome: the entry point ran once.
  EXPECT_EQ(qz::oleLoadPlugin(QZOLEPL_PATH).code, 0u);
  // Two loads of the same path still leave the count at 1.
  EXPECT_EQ(registrations(*greeter), 1);
}

TEST(OlePlugin, ThePreferenceListsPathsAndFailuresComeInItsOrder) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qz_oleplug_" + std::to_string(getpid()) + ".ini");
  prefs::setPrefsPath(file.string());
  // No preference: nothing to load, nothing failed.
  EXPECT_TRUE(qz::oleLoadPreferredPlugins().empty());
  std::string err;
  // The value is a list of paths separated by colons. Here it splits into the good plug-in, an
  // empty piece, rel.so and the library without the entry point. The empty piece is passed over
  // and the good one loads, so two failures remain, in list order.
  ASSERT_TRUE(prefs::PrefStore().put("OLE2", "PlugIns",
                                     {prefs::PrefType::Text, 0, std::string(QZOLEPL_PATH) + "::rel.so:" + QZFFT_PATH},
                                     err))
      << err;
  const auto failures = qz::oleLoadPreferredPlugins();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].path, "rel.so");
  EXPECT_EQ(failures[0].code, qz::kOleDllNotFound);
  EXPECT_EQ(failures[1].code, qz::kOleErrorInDll);
  EXPECT_NE(qz::oleCreate("Plugin.Greeter"), nullptr);
  // An unreadable preference file is a failure, not an empty list.
  std::ofstream(file) << "[OLE2]\nPlugIns = 12\n";
  // The single failure names the preference file instead of a plug-in, so the message is searched
  // for the file's path.
  const auto unreadable = qz::oleLoadPreferredPlugins();
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_NE(unreadable[0].message.find(file.string()), std::string::npos) << unreadable[0].message;
  // The path set above outlives this test, so it is cleared before the file goes away. Removing a
  // file that does not exist returns false and does not throw, so the lock file may be absent.
  prefs::setPrefsPath("");
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + ".lock");
}

}  // namespace
