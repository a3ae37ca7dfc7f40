// The splash of the windowed host: drawn in this process (no separate
// program is started, so nothing is found through the search path), shown
// while the session starts and closed when the main window shows.
#pragma once

#include <memory>

class QWidget;

namespace ui {

class Splash {
 public:
  // Shows the splash at once.
  Splash();
  ~Splash();
  Splash(const Splash&) = delete;
  Splash& operator=(const Splash&) = delete;

  // Closes it once the main window is up (safe to call again).
  void close(QWidget* mainWindow = nullptr);
  bool shown() const;
  QWidget* widget() const;

 private:
  struct Screen;
  std::unique_ptr<Screen> screen_;
};

}  // namespace ui
