// The windowed environment the dialogs' fuzz targets run in: a language
// session started like halvec-ide's, the layouts and a UI context, made once
// per process (Qt must outlive every static, so nothing is torn down).
#pragma once

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "prefs/filesearch.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzuhost.h"

namespace fuzzworld {

struct World {
  std::unique_ptr<ui::HostSession> host;
  std::unique_ptr<prefs::ResourceFile> layouts;
  std::unique_ptr<toolkit::Session> session;
  std::unique_ptr<ui::UiContext> ui;
};

// The input cut at NUL bytes into fields, "X" for each missing one up to
// `least`.
inline std::vector<std::string> fields(const std::uint8_t* data, std::size_t size, std::size_t least) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) out.emplace_back();
    else out.back() += static_cast<char>(data[i]);
  }
  while (out.size() < least) out.push_back("X");
  return out;
}

inline World& world(const char* target) {
  static World* w = [target] {
    static int argc = 1;
    static std::string name = target;
    static char* argv[] = {name.data(), nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A database of the process's own: nothing a run leaves behind (a crash
    // leaves a type made) meets the next run, and no user's data is touched.
    static std::string data = [] {
      std::string dir = (std::filesystem::temp_directory_path() / "qzfuzz-XXXXXX").string();
      if (!mkdtemp(dir.data())) std::abort();
      return dir;
    }();
    qputenv("HALVEC_DATA_DIR", QByteArray::fromStdString(data));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(data, ec);
    });
    new QApplication(argc, argv);
    auto* n = new World;
    std::string why;
    n->host = ui::startHostSession("/", why);
    prefs::LoadError e;
    n->layouts = prefs::ResourceFile::open(prefs::resourceRoot() + "/qz/US/qzbm.res", e);
    if (!n->host || !n->layouts) {
      std::fprintf(stderr, "%s: no session: %s %s\n", target, why.c_str(), e.describe().c_str());
      std::abort();
    }
    n->session = std::make_unique<toolkit::Session>();
    n->ui = std::make_unique<ui::UiContext>(*n->session, *n->layouts, *n->host->cx);
    return n;
  }();
  return *w;
}

}  // namespace fuzzworld
