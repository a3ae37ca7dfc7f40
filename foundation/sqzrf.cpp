// Finding the resource file on disk.
#include "foundation/sqzrf.h"

#include <filesystem>

#include "common/env.h"
#include "core/environment.h"
#include "foundation/qzvge.h"
#include "nls/nls.h"

namespace qz {
namespace {
// Turns the version, session language and environment setting into an ordered list of tries, then
// probes them until one yields a file. sqzrfplan builds the list and the suffix; sqzrfget walks it
// and keeps the first hit. Failures go onto the environment's error list, and the code found there
// is returned; 0 means success.
constexpr std::size_t kMaxSetting = 511;
constexpr std::size_t kMaxDirs = 10;
constexpr std::size_t kMaxDir = 255;

common::MsgCode fail(common::Env& env, unsigned n, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(common::msgcode("sqzrf", n), args);
  return env.errors().last();
}
}  // namespace

common::MsgCode sqzrfplan(common::Env& env, std::vector<prefs::SearchTry>& tries,
                          std::string& suffix) {
  tries.clear();
  qzvgeVersion v = qzvget(env);
  std::string major = std::to_string(v.major);
  // Version 12.3 gives "123", "12" and "". They vary the directory only: every try shares the
  // first as its file suffix.
  std::string suffixes[3] = {major + std::to_string(v.minor), major, ""};
  suffix = suffixes[0];
  const std::string language = nls::sessionLanguage();

  auto setting = core::getEnv("QNTQZRESDIR");
  if (setting && !setting->empty()) {
    if (setting->size() > kMaxSetting) return fail(env, 3);
    std::vector<std::string> dirs;
    std::size_t start = 0;
    for (;;) {
      std::size_t semi = setting->find(';', start);
      // Without a further semicolon the count is npos, so substr takes the rest.
      std::string dir = setting->substr(start, semi == std::string::npos ? semi : semi - start);
      if (!dir.empty()) {
        if (dir.size() > kMaxDir) return fail(env, 5, {dir});
        // Empty entries are skipped before this check, so "a;;b" counts as two.
        if (dirs.size() == kMaxDirs) return fail(env, 4);
        dirs.push_back(std::move(dir));
      }
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    // Filled only after the whole setting has passed, so an error leaves tries empty. A setting of
    // just ";" succeeds with no tries, and sqzrfget then reports error 2.
    for (auto& d : dirs) tries.push_back({language, std::move(d)});
    return 0;
  }
  const std::filesystem::path root(prefs::resourceRoot());
  std::vector<std::string> languages{language};
  if (language != "US") languages.emplace_back("US");  // trying "US" twice finds nothing new
  for (const std::string& lang : languages) {
    for (const auto& s : suffixes) tries.push_back({lang, (root / ("qz" + s)).string()});
  }
  return 0;
}

common::MsgCode sqzrfget(common::Env& env, std::string& path, std::string_view resourceName) {
  path.clear();
  std::vector<prefs::SearchTry> tries;
  std::string suffix;
  if (common::MsgCode rc = sqzrfplan(env, tries, suffix)) return rc;
  for (const auto& t : tries) {
    if (auto hit = prefs::searchFile(t, "qz", resourceName, suffix)) {
      path = std::move(*hit);
      return 0;
    }
  }
  return fail(env, 2);
}

void sqzrfreg(common::Env&) {}
void sqzrfunreg(common::Env&) {}

}  // namespace qz
