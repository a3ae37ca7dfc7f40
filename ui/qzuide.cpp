// The windowed host's body: opens the main window (qzuow) and the
// interpreter window (qzuiw) from the graphical layouts, starts the debugger
// UI's listener and runs the loop.
#include "ui/qzuide.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "prefs/filesearch.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"
#include "ui/qzuhost.h"
#include "ui/qzuidew.h"
#include "ui/sqzsp.h"
#include "dialogs/qzuow.h"

namespace ui {


namespace {

constexpr const char* kUsage =
    "usage: halvec-ide [--no-splash] [--screenshot DIR] [Qt options]\n"
    "       halvec-ide --help\n"
    "\n"
    "Opens the main window and the interpreter window over a session logged on\n"
    "as \"/\". --no-splash leaves out the start-up picture; --screenshot saves\n"
    "pictures of the windows into DIR. Qt's own options (-platform, ...) are\n"
    "passed to Qt.\n";

int unknownArgument(const char* arg) {
  std::fprintf(stderr, "halvec-ide: unknown argument %s\n%s", arg, kUsage);
  return 2;
}

// Whether a Wayland compositor answers on the socket WAYLAND_DISPLAY names
// (a name under the runtime folder, or a path): a name left over from
// another session answers nothing, and X is tried then.
bool waylandServes(const char* name, const char* runtimeDir) {
  std::string path = name;
  if (!path.starts_with('/')) {
    if (!runtimeDir) return false;
    path = std::string(runtimeDir) + "/" + path;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool served = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return served;
}

// Why the window system cannot be opened, or nothing when it can (or when
// the user chose a platform that needs no display). Qt ends the process
// with abort() where it fails to open its platform, so the common case, no
// X display, is found first and told plainly.
std::optional<std::string> noDisplay(int argc, char** argv) {
  const char* display = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-platform") return std::nullopt;
    if (a == "-display" && i + 1 < argc) display = argv[i + 1];
  }
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (const char* qpa = set("QT_QPA_PLATFORM"); qpa && !std::string_view(qpa).starts_with("xcb")) return std::nullopt;
  if (!set("QT_QPA_PLATFORM") && set("WAYLAND_DISPLAY") && waylandServes(set("WAYLAND_DISPLAY"), set("XDG_RUNTIME_DIR")))
    return std::nullopt;
  if (!display) display = set("DISPLAY");
  if (!display) return "DISPLAY is not set";
  xcb_connection_t* c = xcb_connect(display, nullptr);
  const bool failed = xcb_connection_has_error(c) != 0;
  xcb_disconnect(c);
  if (failed) return std::string("cannot connect to the X display ") + display;
  return std::nullopt;
}

}  // namespace

int runIde(int argc, char** argv) {
  // Read before Qt starts, so that neither needs a display. Options with
  // one dash are Qt's own, which QApplication takes out of argv.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--screenshot" && i + 1 < argc) ++i;
    else if (a.starts_with("--") && a != "--no-splash") return unknownArgument(argv[i]);
  }
  if (const std::optional<std::string> why = noDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "halvec-ide: no display: %s. Run it on an X display (set DISPLAY), choose a platform with "
                 "-platform (offscreen, wayland), or use halvec at a terminal.\n",
                 why->c_str());
    return 1;
  }
  QApplication app(argc, argv);
  std::string shots;
  bool splashShown = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--screenshot" && i + 1 < argc) {
      shots = argv[++i];
    } else if (a == "--no-splash") {
      splashShown = false;
    } else {
      return unknownArgument(argv[i]);
    }
  }
  // Shown while the session starts; it goes when the main window shows.
  std::optional<Splash> splash;
  if (splashShown) splash.emplace();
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
  std::string why;
  std::unique_ptr<HostSession> host = startHostSession("/", why);
  if (!host) {
    std::fprintf(stderr, "halvec-ide: the session could not start: %s\n", why.c_str());
    return 3;
  }
  toolkit::Session session;
  IdeWindows ide(session, *layouts, *host->cx);
  UiContext& ui = ide.ui();
  if (!ide.loaded()) {
    ui.errorDisplayHook = [](std::string_view t) {
      std::fprintf(stderr, "halvec-ide: %.*s\n", static_cast<int>(t.size()), t.data());
    };
    ui.showErrors();
    return 1;
  }
  // Without Java the environment runs on without the debugger UI's listener.
  std::string debugHost, debugPort;
  if (ide.debugger().start(debugHost, debugPort)) {
    std::fprintf(stderr, "halvec-ide: the debugger UI listens on %s:%s\n", debugHost.c_str(), debugPort.c_str());
  } else {
    std::fprintf(stderr, "halvec-ide: the debugger UI is not available: %s\n", ui.errorAlertText().c_str());
    ui.env().errors().clear();
  }
  if (!ide.show()) {
    ui.showErrors();
    return 1;
  }
  if (splash) splash->close(session.widget(ide.main().window()));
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
