// The windowed environment as halvec-ide builds it, offscreen: a language
// session started like the terminal host's, the layouts, and the IDE's
// windows made by the program's own construction (the UI context with its
// errors collected instead of shown in alerts, the main window, the
// interpreter window, the debugger UI without its listener).
#pragma once

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzuhost.h"
#include "ui/qzuidew.h"
#include "ui/qzuip.h"
#include "ui/qzuis.h"
#include "ui/qzuiw.h"

namespace uitest {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among other statics at exit crashes.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// The help topics the windows ask for while it lives, in order.
struct HelpTopics {
  ui::UiContext& ui;
  std::vector<std::string> asked;
  explicit HelpTopics(ui::UiContext& context) : ui(context) {
    ui.windowObservers.add(ui::kUcxEvHelp, &HelpTopics::on, &asked);
  }
  ~HelpTopics() { ui.windowObservers.remove(&asked); }
  HelpTopics(const HelpTopics&) = delete;
  HelpTopics& operator=(const HelpTopics&) = delete;
  static common::MsgCode on(common::Env&, void* data, std::uint32_t, void* sender, void*) {
    static_cast<std::vector<std::string>*>(data)->push_back(*static_cast<std::string*>(sender));
    return 0;
  }
};

struct Ide : ::testing::Test {
  QApplication& a = app();
  QTemporaryDir data;  // the session's database files, per test
  std::unique_ptr<ui::HostSession> host;
  std::unique_ptr<prefs::ResourceFile> layouts;
  std::unique_ptr<toolkit::Session> session;
  std::unique_ptr<ui::IdeWindows> ide;
  ui::UiContext* ui = nullptr;
  ui::InterpreterWindow* win = nullptr;
  std::vector<std::string> alerts;  // error alerts that would have shown

  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    qputenv("HALVEC_DATA_DIR", data.path().toUtf8());
    std::string why;
    host = ui::startHostSession("/", why);
    ASSERT_TRUE(host) << why;
    prefs::LoadError e;
    layouts = prefs::ResourceFile::open(QZ_LAYOUTS, e);
    ASSERT_TRUE(layouts) << e.describe();
    QDir().mkpath(QZ_SHOTS);
    session = std::make_unique<toolkit::Session>();
    ide = std::make_unique<ui::IdeWindows>(*session, *layouts, *host->cx);
    ui = &ide->ui();
    win = &ide->interpreter();
    ui->errorDisplayHook = [this](std::string_view t) { alerts.emplace_back(t); };
    ASSERT_TRUE(ide->loaded()) << ui->errorAlertText();
    ASSERT_TRUE(ide->show()) << ui->errorAlertText();
    QApplication::processEvents();
  }
  void TearDown() override {
    ide.reset();
    ui = nullptr;
    win = nullptr;
    session.reset();
    host.reset();
  }
  QPlainTextEdit* commandView() {
    return qobject_cast<QPlainTextEdit*>(session->widget(session->findView(win->window(), "command")));
  }
  std::string pane() { return win->commandPane().text(); }
  // Typed at the prompt line by line, as a user would.
  void type(std::initializer_list<std::string_view> lines) {
    for (std::string_view l : lines) win->typeAtPrompt(std::string(l) + "\n");
  }
  void shot(const std::string& name) {
    QDir().mkpath(QZ_SHOTS);
    EXPECT_TRUE(session->widget(win->window())->grab().save(QString::fromStdString(std::string(QZ_SHOTS) + "/" + name + ".png")));
  }
};

}  // namespace uitest
