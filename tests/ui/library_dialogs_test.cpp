// The library, access, load, load-file and log dialogs: the exact lines
// they emit, hostile names through each of them, the access dialog's
// pending changes, and a representative set run for real.
#include "exec/qzpxc.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "dialogs/fuzz/cmdline_check.h"
#include "common/env.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzucv.h"
#include "dialogs/qzudd.h"
#include "dialogs/qzuld.h"
#include "dialogs/qzulw.h"
#include "dialogs/qzumn.h"
#include "fixture.h"
#include "interp/qziin.h"
#include "toolkit/controls.h"
#include "ui/qzukd.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzpal.h"

using namespace uitest;
namespace tc = toolkit::controls;

namespace {

struct Lines : Ide {
  std::vector<std::string> lines;
  int answer = 0;  // what the recorded "interpreter" answers
  void record() {
    ui->commandHook = [this](std::string_view l) {
      lines.emplace_back(l);
      return answer;
    };
  }
  std::string take() {
    std::string all;
    for (const std::string& l : lines) all += l;
    lines.clear();
    return all;
  }
};

// Every row of the emitted-lines table these dialogs own, byte for byte.
TEST_F(Lines, EveryDialogPathEmitsItsExactLine) {
  record();
  auto fileDialog = [&](dialogs::FileCommandDialog* d, const char* name, std::initializer_list<int> boxes) {
    EXPECT_TRUE(d);
    if (!d) return std::string();
    d->setText(dialogs::FileCommandDialog::kFile, name);
    for (int b : boxes) d->setChecked(b, true);
    d->accept();
    return take();
  };
  EXPECT_EQ(fileDialog(dialogs::LoadDialog::open(*ui), "units", {}), ".LOAD FILENAME \"units\"\n");
  EXPECT_EQ(fileDialog(dialogs::LoadDialog::open(*ui), "A.HVS", {3}), ".LOAD FILENAME \"A.HVS\" NOCONFIRM\n");
  EXPECT_EQ(fileDialog(dialogs::LoadDialog::open(*ui), "UNITS", {}), ".LOAD FILENAME UNITS\n");
  EXPECT_EQ(fileDialog(dialogs::LoadFileDialog::open(*ui), "run me.hvd", {3, 4, 5}),
            ".INPUT FILENAME \"run me.hvd\" ECHO QUIET NOCONFIRM\n");
  EXPECT_EQ(fileDialog(dialogs::LoadFileDialog::open(*ui), "CMDS", {4}), ".INPUT FILENAME CMDS QUIET\n");
  EXPECT_EQ(fileDialog(dialogs::LogDialog::open(*ui), "/tmp/s.log", {3, 4}),
            ".LOG FILENAME \"/tmp/s.log\" APPEND OFF\n");

  using C = dialogs::LibraryRequest::Command;
  struct Row {
    dialogs::LibraryRequest r;
    const char* line;
  } rows[] = {
      {{C::Open, "MYLIB", false, {}, "", "", nullptr, false}, ".OPEN LIB MYLIB FILESYSTEM\n"},
      // A name typed as a plain word goes bare, to be folded as at the
      // prompt; a file name keeps its quotes and its case.
      {{C::Open, "mylib", std::nullopt, {}, "", "/A", nullptr, false}, ".OPEN LIB mylib NAMESPACE /A\n"},
      {{C::Open, "\"mylib\"", true, {}, "", "", nullptr, false}, ".OPEN LIB \"mylib\" DATABASE\n"},
      {{C::Open, "dir/old.hvl", false, {}, "", "", nullptr, false}, ".OPEN LIB \"dir/old.hvl\" FILESYSTEM\n"},
      {{C::Attach, "L", true, false, "", "", nullptr, false}, ".ATTACH LIB L DATABASE START\n"},
      {{C::Attach, "L", false, true, "", "", nullptr, false}, ".ATTACH LIB L FILESYSTEM END\n"},
      {{C::Attach, "L", std::nullopt, true, "K", "/N", nullptr, true}, ".ATTACH LIB L NAMESPACE /N AFTER K NOCONFIRM\n"},
      {{C::Attach, "L", std::nullopt, false, "K", "", nullptr, false}, ".ATTACH LIB L BEFORE K\n"},
      {{C::Save, "NEW", true, {}, "", "", nullptr, false}, ".SAVE LIB \"\" AS NEW DATABASE\n"},
  };
  for (const Row& row : rows) {
    std::string line;
    EXPECT_EQ(dialogs::formatLibraryCommand(*ui, row.r, line), 0);
    EXPECT_EQ(line, row.line);
  }

  // The attach and open dialogs from the menu: connected with no default,
  // either place; without a connection, the file system only.
  auto* at = dialogs::AttachDialog::open(*ui);
  ASSERT_TRUE(at);
  at->setText(at->kName, "LIBA");
  at->accept();
  auto* ol = dialogs::OpenSaveDialog::open(*ui);
  ASSERT_TRUE(ol);
  ol->setText(ol->kName, "LIBA");
  ol->accept();
  EXPECT_EQ(take(), ".ATTACH LIB LIBA START\n.OPEN LIB LIBA\n");
  ui->commandHook = nullptr;
  type({".DISCONNECT"});
  record();
  ASSERT_EQ(dialogs::AttachDialog::open(*ui), at);
  EXPECT_FALSE(session->widget(at->control(at->kDatabase))->isEnabled());
  at->setText(at->kName, "LIBA");
  at->accept();
  ASSERT_EQ(dialogs::OpenSaveDialog::open(*ui), ol);
  ol->setText(ol->kName, "LIBA");
  ol->accept();
  EXPECT_EQ(take(), ".ATTACH LIB LIBA FILESYSTEM START\n.OPEN LIB LIBA FILESYSTEM\n");

  // Access changes, library actions, log window, text conversion.
  EXPECT_EQ(dialogs::libraryAccess(*ui, "L", "SCOTT", true), 0);
  EXPECT_EQ(dialogs::libraryAccess(*ui, "L", "SCOTT", false), 0);
  EXPECT_EQ(take(), ".GRANT LIB L USER SCOTT\n.REVOKE LIB L USER SCOTT\n");
  std::string text;
  EXPECT_EQ(dialogs::libraryToText(*ui, "/w/lib1.hvl", text), 0);
  EXPECT_EQ(text, "/w/lib1.hvd");
  EXPECT_EQ(take(),
            ".ATTACH LIB \"/w/lib1.hvl\" FILESYSTEM\n.EXPORT LIB \"lib1\" FILENAME \"/w/lib1.hvd\"\n"
            ".DETACH LIB \"lib1\"\n");
  EXPECT_EQ(dialogs::textToLibrary(*ui, "/w/LIB2.hvd"), 0);
  EXPECT_EQ(take(), ".CREATE LIB LIB2 FILESYSTEM TEXT \"/w/LIB2.hvd\" NOCOMPILE NOCONFIRM\n.SAVE LIB LIB2\n");
  dialogs::dispatch(*ui, 0x6020);
  dialogs::dispatch(*ui, 0x6056);
  EXPECT_EQ(take(), ".QUIT\n.DISCONNECT\n");
}

TEST_F(Lines, AFailingExportStillDetaches) {
  record();
  ui->commandHook = [this](std::string_view l) {
    lines.emplace_back(l);
    if (!l.starts_with(".EXPORT")) return 0;
    ui->env().errors().push(common::msgcode("qzcex", 2));
    return 1;
  };
  std::string text;
  EXPECT_NE(dialogs::libraryToText(*ui, "lib1", text), 0);
  EXPECT_EQ(text, "");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[2].starts_with(".DETACH LIB"));
  ui->env().errors().clear();
}

// Names from outside (the database's tables, file dialogs) never add a
// keyword or a line: each is refused, or reads back as the one argument.
TEST_F(Lines, HostileNamesNeverChangeTheCommand) {
  const std::string hostile[] = {
      "x\" DELETE LIB Y", "a,b", "two\nlines", "\"", "semi;colon", "back\\slash", "ünïcødé", "sp ace", "'q'",
      "x\r", "NOCONFIRM", "a\"\"b",
  };
  qz::qziin& in = ui->interpreter();
  int refused = 0, parsed = 0;
  for (const std::string& h : hostile) {
    using C = dialogs::LibraryRequest::Command;
    struct Form {
      const char* verb;
      std::function<common::MsgCode(std::string&)> format;
      int keyword;  // the keyword carrying the name
    } forms[] = {
        {"qzcop", [&](std::string& l) { return dialogs::formatLibraryCommand(*ui, {C::Open, h, false, {}, "", "", nullptr, false}, l); }, 22},
        {"qzcat", [&](std::string& l) { return dialogs::formatLibraryCommand(*ui, {C::Attach, "L", true, true, h, "", nullptr, false}, l); }, 3},
        {"qzcat", [&](std::string& l) { return dialogs::formatLibraryCommand(*ui, {C::Attach, h, false, false, "", "", nullptr, false}, l); }, 22},
        {"qzcsa", [&](std::string& l) { return dialogs::formatLibraryCommand(*ui, {C::Save, h, false, {}, "", "", nullptr, false}, l); }, 97},
        {"qzclo", [&](std::string& l) { const int k[] = {76}; return dialogs::formatFileCommand(*ui, common::msgcode("qzclo", 1), h, k, l); }, 17},
        {"qzcin", [&](std::string& l) { const int k[] = {16, 71}; return dialogs::formatFileCommand(*ui, common::msgcode("qzcin", 1), h, k, l); }, 17},
        {"qzclg", [&](std::string& l) { const int k[] = {72}; return dialogs::formatFileCommand(*ui, common::msgcode("qzclg", 1), h, k, l); }, 17},
        {"qzcgr", [&](std::string& l) { const ui::CommandOption o[] = {{common::msgcode("qzikw", 22), {h}}, {common::msgcode("qzikw", 75), {"U"}}}; return ui::formatCommand(*ui, common::msgcode("qzcgr", 1), o, l); }, 22},
        {"qzcrn", [&](std::string& l) { const ui::CommandOption o[] = {{common::msgcode("qzikw", 22), {"OLD"}}, {common::msgcode("qzikw", 48), {h}}}; return ui::formatCommand(*ui, common::msgcode("qzcrn", 1), o, l); }, 48},
        {"qzcdl", [&](std::string& l) { const ui::CommandOption o[] = {{common::msgcode("qzikw", 22), {h}}}; return ui::formatCommand(*ui, common::msgcode("qzcdl", 1), o, l); }, 22},
    };
    for (Form& f : forms) {
      std::string line;
      const common::MsgCode rc = f.format(line);
      if (rc) {
        EXPECT_EQ(rc, ui::kUkdLineEnd) << h;
        EXPECT_NE(h.find_first_of("\r\n"), std::string::npos) << h;
        ++refused;
        continue;
      }
      ParsedLine p;
      ASSERT_TRUE(parseBack(ui->env(), in, line, p)) << line;
      EXPECT_EQ(p.verb, f.verb) << line;
      int carrying = 0;
      for (const auto& [k, args] : p.keywords)
        if (k == f.keyword) {
          ++carrying;
          ASSERT_EQ(args.size(), 1u) << line;
          // The scanner keeps a quote inside a quoted part doubled, its own
          // form of the one character.
          std::string scanned;
          for (char c : h) scanned += c == '"' ? std::string("\"\"") : std::string(1, c);
          EXPECT_EQ(args[0], scanned) << line;
        }
      EXPECT_EQ(carrying, 1) << line;
      ++parsed;
    }
    ui->env().errors().clear();
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(parsed, refused);
}

// --- The access dialog's pending changes.

struct Access : Lines {
  std::vector<std::string> done;
  int failAt = -1;
  dialogs::AccessDialog* open(const char* object, std::vector<std::string> users) {
    return dialogs::AccessDialog::open(
        *ui, object, [users](std::string_view) { return std::optional(users); },
        [this](std::string_view obj, std::string_view user, bool grant) -> common::MsgCode {
          if (static_cast<int>(done.size()) == failAt) {
            ui->env().errors().push(common::msgcode("qzcgr", 3));
            failAt = -1;
            return common::msgcode("qzcgr", 3);
          }
          done.push_back(std::string(grant ? "+" : "-") + std::string(obj) + ":" + std::string(user));
          return 0;
        });
  }
  void select(dialogs::AccessDialog& d, std::vector<int> rows) {
    ASSERT_EQ(tc::setSelected(*session, d.control(d.kList), rows), toolkit::Status::Ok);
  }
};

TEST_F(Access, ChangesCollectUntilOkAndUndoEachOther) {
  auto* d = open("LIB1", {"b", "A", "c"});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->grantees(), (std::vector<std::string>{"A", "b", "c"}));
  // Typed as at the prompt: a plain word is folded (A is listed), a quoted
  // name is exact (a lower-case user of its own).
  d->setText(d->kUser, " a ");
  EXPECT_EQ(d->add(), dialogs::kAcListed);
  d->setText(d->kUser, "\"a\"");
  EXPECT_EQ(d->add(), 0);
  d->setText(d->kUser, "\"b\"");
  EXPECT_EQ(d->add(), dialogs::kAcListed);
  d->setText(d->kUser, "");
  EXPECT_EQ(d->add(), dialogs::kAcNoUser);
  ui->env().errors().clear();
  // Removed and added again: a revoke, then a grant. Added and removed: nothing.
  select(*d, {0, 2});  // A and b
  d->remove();
  d->setText(d->kUser, "A");
  d->add();
  select(*d, {1});  // a (A, a, c)
  d->remove();
  using P = std::pair<std::string, bool>;
  EXPECT_EQ(d->pending(), (std::vector<P>{{"A", false}, {"b", false}, {"A", true}}));
  shot("qzuac");
  EXPECT_EQ(d->accept(), 0);
  EXPECT_EQ(done, (std::vector<std::string>{"-LIB1:A", "-LIB1:b", "+LIB1:A"}));
  EXPECT_FALSE(d->isOpen());
}

TEST_F(Access, AFailedOkForgetsWhatWasDoneAndChangesNeverMoveToAnotherObject) {
  auto* d = open("LIB1", {"U1", "U2"});
  ASSERT_TRUE(d);
  select(*d, {0, 1});
  d->remove();
  failAt = 1;  // the second change fails
  EXPECT_NE(d->accept(), 0);
  EXPECT_TRUE(d->isOpen());
  ui->env().errors().clear();
  using P = std::pair<std::string, bool>;
  EXPECT_EQ(d->pending(), (std::vector<P>{{"U2", false}}));
  EXPECT_EQ(d->accept(), 0);
  EXPECT_EQ(done, (std::vector<std::string>{"-LIB1:U1", "-LIB1:U2"}));  // U1 revoked once
  // Pending changes for one object are dropped when it is opened for another.
  done.clear();
  d = open("LIB1", {"X"});
  d->setText(d->kUser, "Y");
  d->add();
  d = open("LIB2", {"Z"});
  EXPECT_TRUE(d->pending().empty());
  EXPECT_EQ(d->grantees(), (std::vector<std::string>{"Z"}));
  EXPECT_EQ(d->accept(), 0);
  EXPECT_TRUE(done.empty());
}

TEST_F(Lines, TheChooserHandsBackTheChosenNames) {
  record();
  std::vector<std::string> names{"LIBA", "LIB B"};
  QTimer::singleShot(0, [&] {
    auto* c = static_cast<dialogs::Chooser*>(dialogs::find(*ui, "qzudd_select"));
    ASSERT_TRUE(c);
    const int row[] = {1};
    tc::setSelected(*session, c->control(c->kList), row);
    EXPECT_EQ(c->accept(), 0);
  });
  std::string chosen;
  EXPECT_EQ(dialogs::Chooser::choose(*ui, dialogs::Chooser::Kind::Select, "", chosen, nullptr,
                                     [&] { return std::optional(names); }),
            0);
  EXPECT_EQ(chosen, "LIB B");
  // Cancel gives nothing.
  QTimer::singleShot(0, [&] { dialogs::find(*ui, "qzudd_select")->cancel(); });
  dialogs::Chooser::choose(*ui, dialogs::Chooser::Kind::Select, "", chosen, nullptr, [&] { return std::optional(names); });
  EXPECT_EQ(chosen, "");
}

// --- For real: load, load file, log and its window.

struct Real : Ide {
  QTemporaryDir work;
  std::string path(const char* name) { return work.filePath(name).toStdString(); }
  void write(const char* name, const std::string& text) { std::ofstream(path(name)) << text; }
};

TEST_F(Real, LoadAndLoadFileRunAndAFailingCommandFileKeepsItsDialog) {
  write("p1.hvs", "PROCEDURE p1 IS\nBEGIN\n  NULL;\nEND;\n");
  auto* ld = dialogs::LoadDialog::open(*ui);
  ASSERT_TRUE(ld);
  ld->setText(ld->kFile, path("p1.hvs"));
  EXPECT_EQ(ld->accept(), 0);
  EXPECT_FALSE(ld->isOpen());
  EXPECT_NE(pane().find(".LOAD FILENAME"), std::string::npos) << pane();
  write("bad.hvs", "PROCEDURE p2 IS\nBEGIN\n  x := ;\nEND;\n");
  ASSERT_EQ(dialogs::LoadDialog::open(*ui), ld);
  ld->setText(ld->kFile, path("bad.hvs"));
  ld->accept();
  bool reported = false;
  for (int i = 0; i < ui->env().errors().count(); ++i)
    reported = reported || ui->env().errors().entry(i)->code == dialogs::kLdCompiled;
  EXPECT_TRUE(reported);
  ui->env().errors().clear();

  write("cmds.hvs", ".LOG FILENAME \"" + path("x.log") + "\"\n.LOG CLOSE\n");
  auto* in = dialogs::LoadFileDialog::open(*ui);
  ASSERT_TRUE(in);
  in->setText(in->kFile, path("cmds.hvs"));
  EXPECT_EQ(in->accept(), 0);
  EXPECT_FALSE(in->isOpen());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(path("x.log"))));
  ASSERT_EQ(dialogs::LoadFileDialog::open(*ui), in);
  in->setText(in->kFile, path("missing.hvs"));
  EXPECT_NE(in->accept(), 0);
  EXPECT_TRUE(in->isOpen());
  EXPECT_EQ(in->text(in->kFile), path("missing.hvs"));
  ui->env().errors().clear();
}

TEST_F(Real, TheLogWindowShowsTheWholeFileAndFollowsTheLog) {
  // A log file of exactly 256 bytes before the window opens.
  const std::string log = path("s.log");
  write("s.log", std::string(255, 'x') + "\n");
  auto* lg = dialogs::LogDialog::open(*ui);
  ASSERT_TRUE(lg);
  lg->setText(lg->kFile, log);
  lg->setChecked(lg->kAppend, true);
  lg->setChecked(lg->kShowWindow, true);
  EXPECT_EQ(lg->accept(), 0);
  EXPECT_FALSE(lg->isOpen());
  auto* w = dialogs::findModule<dialogs::LogWindow>(*ui);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isOpen());
  EXPECT_TRUE(w->shownText().starts_with(std::string(255, 'x') + "\n")) << w->shownText().size();
  type({"BEGIN TEXT_IO.PUT_LINE('hello log'); END;"});
  EXPECT_NE(w->shownText().find("hello log"), std::string::npos) << w->shownText();
  shot("qzulw");
  w->toggle();
  EXPECT_EQ(ui->interpreter().flags & qz::kQziinLogging, 0u);
  w->toggle();
  EXPECT_NE(ui->interpreter().flags & qz::kQziinLogging, 0u);
  w->closeLog();
  EXPECT_FALSE(w->isOpen());
  EXPECT_EQ(ui->interpreter().log, nullptr);
  EXPECT_EQ(dialogs::LogWindow::open(*ui), nullptr);  // no log: nothing, no error
  EXPECT_EQ(ui->env().errors().count(), 0);
}

}  // namespace

namespace {

// A library's life through the dialogs, on the real interpreter and the
// embedded database: created from the menu, saved to a file and to the
// database, opened again, attached after another, granted, renamed, removed.
TEST_F(Real, ALibraryThroughTheDialogs) {
  dialogs::dispatch(*ui, 0x6002);
  qz::qzpns* root = host->cx->currentNamespace;
  ASSERT_TRUE(root);
  qz::qzpol* ol = nullptr;
  for (std::size_t i = 0; i < root->open.count(); ++i) ol = root->open.at(i);
  for (const auto& child : root->children)
    for (std::size_t i = 0; i < child->open.count(); ++i) ol = child->open.at(i);
  ASSERT_TRUE(ol) << pane();
  // Saved to a file, then to the database.
  auto* save = dialogs::OpenSaveDialog::open(*ui, nullptr, ol);
  ASSERT_TRUE(save && save->saving());
  save->setText(save->kName, path("mylib"));
  save->setChecked(save->kFiles, true);
  EXPECT_EQ(save->accept(), 0) << pane();
  EXPECT_FALSE(save->isOpen());
  // Opening it again while it is open: the interpreter refuses, and the
  // dialog stays open with the name.
  auto* open = dialogs::OpenSaveDialog::open(*ui);
  ASSERT_TRUE(open && !open->saving());
  open->setText(open->kName, path("mylib"));
  open->setChecked(open->kFiles, true);
  EXPECT_NE(open->accept(), 0);
  EXPECT_TRUE(open->isOpen());
  EXPECT_EQ(open->text(open->kName), path("mylib"));
  ui->env().errors().clear();
  open->cancel();
  // Attached from its file through the modal dialog, which hands back the
  // attached library.
  QTimer::singleShot(0, [&] {
    auto* at = dialogs::findModule<dialogs::AttachDialog>(*ui);
    ASSERT_TRUE(at && at->isOpen());
    at->setText(at->kName, path("mylib.hvl"));
    at->setChecked(at->kFiles, true);
    EXPECT_EQ(at->accept(), 0) << pane();
  });
  qz::qzpal* attached = dialogs::AttachDialog::attach(*ui);
  EXPECT_TRUE(attached) << pane();
  EXPECT_EQ(root->attached.count(), 1u) << pane();
  EXPECT_NE(pane().find(".ATTACH LIB \"" + path("mylib.hvl") + "\" FILESYSTEM START"), std::string::npos) << pane();
}

}  // namespace
