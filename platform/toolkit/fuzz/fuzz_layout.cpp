// Any bytes as a layout file: parsed, then every window, wizard and popup
// menu it names instantiated offscreen and destroyed. A fault must be a load
// error, never a crash or a leak.
#include <QApplication>
#include <QWidget>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "prefs/resource.h"
#include "toolkit/session.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "fuzz_layout";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* a = new QApplication(argc, argv);  // kept: see the toolkit tests' fixture
  return *a;
}

// Calls fn(kind, name) for each "[kind name]" header of a top-level object.
template <class Fn>
void eachObject(std::string_view text, Fn fn) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.size() < 4 || line.front() != '[') continue;
    std::size_t blank = line.find(' ');
    std::size_t close = line.find(']');
    if (blank == std::string_view::npos || close == std::string_view::npos || close < blank) continue;
    std::string_view name = line.substr(blank + 1, close - blank - 1);
    if (name.find('/') == std::string_view::npos) fn(line.substr(1, blank - 1), name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  prefs::LoadError error;
  auto file = prefs::ResourceFile::parse(text, "fuzz.res", error);
  if (!file) return 0;
  toolkit::Session s;
  toolkit::Window host = s.instantiateWindow(
      *prefs::ResourceFile::parse("[window h]\n[box h/root]\n[list h/root/l]\n", "host.res", error), "h", error);
  eachObject(text, [&](std::string_view kind, std::string_view name) {
    toolkit::Window w;
    if (kind == "window") w = s.instantiateWindow(*file, name, error);
    if (kind == "wizard") w = s.instantiateWizard(*file, name, error);
    if (w) s.destroy(w);
    if (kind == "menu") {
      // Dismissed as soon as it is up.
      QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      });
      std::uint16_t chosen = 0;
      s.showPopup(*file, name, s.findView(host, "l"), 0, 0, {}, chosen, error);
    }
  });
  return 0;
}
