// The windowed host's body: opens the main window (qzuow) and the
// interpreter window (qzuiw) from the graphical layouts and runs the loop.
#include "ui/qzuide.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <string>
#include <string_view>

#include "prefs/filesearch.h"
#include "prefs/resource.h"
#include "toolkit/session.h"

namespace ui {

int runIde(int argc, char** argv) {
  QApplication app(argc, argv);
  std::string shots;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--screenshot" && i + 1 < argc) {
      shots = argv[++i];
    } else {
      std::fprintf(stderr, "halvec-ide: unknown argument %s\nusage: halvec-ide [--screenshot DIR]\n", argv[i]);
      return 2;
    }
  }
  auto path = prefs::searchFile({"US", prefs::resourceRoot() + "/qz"}, "qz", "bm", "");
  if (!path) {
    std::fprintf(stderr, "halvec-ide: no layout file qzbm.res below %s\n", prefs::resourceRoot().c_str());
    return 1;
  }
  prefs::LoadError error;
  auto layouts = prefs::ResourceFile::open(*path, error);
  if (!layouts) {
    std::fprintf(stderr, "halvec-ide: %s\n", error.describe().c_str());
    return 1;
  }
  toolkit::Session session;
  toolkit::Window main = session.instantiateWindow(*layouts, "qzuow", error);
  toolkit::Window interp = main ? session.instantiateWindow(*layouts, "qzuiw", error) : toolkit::Window{};
  if (!interp) {
    std::fprintf(stderr, "halvec-ide: %s\n", error.describe().c_str());
    return 1;
  }
  // Closing the main window ends the environment; the interpreter window
  // only hides.
  session.addWindowHandler(main, [](toolkit::Session& s, toolkit::Event& e) {
    if (e.code == toolkit::EventCode::CloseBox) s.endMainLoop();
  });
  session.addWindowHandler(interp, [](toolkit::Session& s, toolkit::Event& e) {
    if (e.code == toolkit::EventCode::CloseBox) s.hide(e.window);
  });
  session.show(main);
  session.show(interp);
  if (shots.empty()) {
    session.run();
    return 0;
  }
  if (!QDir().mkpath(QString::fromStdString(shots))) {
    std::fprintf(stderr, "halvec-ide: cannot make directory %s\n", shots.c_str());
    return 1;
  }
  QApplication::processEvents();
  for (toolkit::Window w : session.windows()) {
    if (!session.isShown(w)) continue;
    std::string name;
    session.name(w, name);
    std::string file = shots + "/" + name + ".png";
    if (!session.widget(w)->grab().save(QString::fromStdString(file), "PNG")) {
      std::fprintf(stderr, "halvec-ide: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace ui
