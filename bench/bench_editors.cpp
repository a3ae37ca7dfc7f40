// The editors and the interpreter window against their peers, ratios
// printed in one run (best of three, but for the editor's one compile):
// - Replace All of 10,000 matches in a 50,000-line unit in the program-unit
//   editor's control against the same replacement done with common::Regex
//   on a std::string (target: at most 10x);
// - 20,000 matches against 10,000 (target: at most 2.2x: no walk from the
//   text's start per match);
// - Compile in the program-unit editor of a 20,000-line unit with 100
//   messages (the pane filled, the caret on the first) against hvc on the
//   same file (target: at most 2x);
// - a 10,000-row SELECT typed at the interpreter window's prompt against
//   the same command file run by halvec into a file (target: at most 5x).
// Runs offscreen: QT_QPA_PLATFORM=offscreen build/bin/bench_editors
#include "common/usage.h"
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <Qsci/qsciscintilla.h>

#include "common/env.h"
#include "common/regex.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzuhost.h"
#include "ui/qzuip.h"
#include "ui/qzuiw.h"
#include "ui/qzupw.h"
#include "ui/qzusr.h"
#include "units/qzppu.h"

namespace {

using Clock = std::chrono::steady_clock;

// 50,000 lines, every `every`-th of which holds the word to replace.
std::string makeUnit(int matches) {
  std::string text = "PROCEDURE big IS\nBEGIN\n";
  const int every = 50000 / matches;
  for (int i = 0; i < 50000; ++i)
    text += (i % every == 0) ? "  v_total := v_total + 1; -- \xC3\xA9t\xC3\xA9\n" : "  v_sum := v_sum + 1; -- \xC3\xA9t\xC3\xA9\n";
  return text + "END;\n";
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The peer: every match of the pattern replaced in a std::string.
double peer(const std::string& text, std::size_t& count) {
  common::Env env;
  auto re = common::Regex::compile(env, "v_total", common::CaseMode::exact);
  const auto t0 = Clock::now();
  std::string out;
  std::size_t copied = 0;
  count = 0;
  re->findAll(env, text, [&](const common::RegexMatch& m) {
    out.append(text, copied, m.byteFirst - copied);
    out += "v_grand";
    copied = m.byteEnd;
    ++count;
    return false;
  });
  out.append(text, copied);
  return seconds(t0, Clock::now());
}

// 20,000 lines, every 200th of which assigns to an undeclared variable:
// 100 messages, the compiler's cap.
std::string makeErrorUnit() {
  std::string text = "PROCEDURE big_errors IS\n  v_sum NUMBER := 0;\nBEGIN\n";
  for (int i = 0; i < 19996; ++i) text += (i % 200 == 0) ? "  v_missing := v_sum + 1;\n" : "  v_sum := v_sum + 1;\n";
  return text + "END;\n";
}

// The wall time of a shell command (its output thrown away or redirected).
double timed(const std::string& command) {
  const auto t0 = Clock::now();
  if (std::system(command.c_str()) == -1) return 0;
  return seconds(t0, Clock::now());
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Compile in the program-unit editor against hvc on the same file.
bool compileInEditor(ui::UiContext& ui, const QTemporaryDir& dir) {
  const std::string text = makeErrorUnit();
  const std::string file = dir.filePath("big_errors.hvs").toStdString();
  writeFile(file, text);
  double peerTime = 0;
  for (int run = 0; run < 3; ++run) {
    const double t = timed(std::string(QZ_HVC) + " '" + file + "' >/dev/null 2>&1");
    peerTime = run == 0 ? t : std::min(peerTime, t);
  }
  qz::qzppuattrs a;
  a.words(qz::pa::kSource | qz::pa::kSourceLength);
  a.source.text = text.c_str();
  a.source.length = text.size();
  qz::qzppu* unit = qz::qzppucreate(ui.env(), ui.cx(), a);
  if (!unit) return false;
  ui::ProgramUnitEditor pw(ui);
  pw.open(*unit);
  QApplication::processEvents();
  // One run: a second Compile of the same text finds it compiled already.
  const auto t0 = Clock::now();
  const int result = pw.compile();
  QApplication::processEvents();
  const double ours = seconds(t0, Clock::now());
  // The compiler stops at 100 messages and says so in one more.
  if (result != 1 || pw.messageCount() < 100 || pw.selectedMessage() != 0) {
    std::fprintf(stderr, "bench_editors: compile %d, %d messages, selected %d\n", result, pw.messageCount(),
                 pw.selectedMessage());
    return false;
  }
  std::printf("Compile of 20,000 lines with 100 messages: editor %.4f s, hvc %.4f s, ratio %.2f (target <= 2)\n", ours,
              peerTime, ours / peerTime);
  return true;
}

// A 10,000-row SELECT at the interpreter window's prompt against halvec
// running the same command file into a file.
bool selectAtPrompt(ui::UiContext& ui, const QTemporaryDir& dir) {
  ui::InterpreterWindow win(ui);
  if (!win.loaded()) return false;
  win.show();
  win.typeAtPrompt("CREATE TABLE bench_rows (n NUMBER, s VARCHAR2(40));\n");
  win.typeAtPrompt(
      "BEGIN FOR i IN 1..10000 LOOP INSERT INTO bench_rows VALUES (i, 'row number ' || i); END LOOP; END;\n");
  win.typeAtPrompt("COMMIT;\n");
  const std::string select = "SELECT n, s FROM bench_rows ORDER BY n;\n";
  const std::string file = dir.filePath("select.hvd").toStdString();
  writeFile(file, select);
  const std::string out = dir.filePath("select.out").toStdString();
  double peerTime = 0;
  for (int run = 0; run < 3; ++run) {
    const double t = timed(std::string(QZ_HALVEC) + " '" + file + "' </dev/null >'" + out + "' 2>&1");
    peerTime = run == 0 ? t : std::min(peerTime, t);
  }
  std::ifstream check(out);
  std::string all((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
  if (all.find("row number 10000") == std::string::npos) {
    std::fprintf(stderr, "bench_editors: halvec printed %.200s\n", all.c_str());
    return false;
  }
  double ours = 0;
  for (int run = 0; run < 3; ++run) {
    QApplication::processEvents();
    const auto t0 = Clock::now();
    win.typeAtPrompt(select);
    QApplication::processEvents();
    const double t = seconds(t0, Clock::now());
    ours = run == 0 ? t : std::min(ours, t);
  }
  if (win.commandPane().text().find("row number 10000") == std::string::npos) {
    std::fprintf(stderr, "bench_editors: the pane lacks the last row\n");
    return false;
  }
  std::printf("SELECT of 10,000 rows at the prompt: window %.4f s, halvec into a file %.4f s, ratio %.2f "
              "(target <= 5)\n",
              ours, peerTime, ours / peerTime);
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_editors\n\nThe editors' Replace All, their compile against hvc and a SELECT at the\nprompt against halvec (offscreen); prints the ratios.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir data;
  qputenv("HALVEC_DATA_DIR", data.path().toUtf8());
  std::string why;
  auto host = ui::startHostSession("/", why);
  prefs::LoadError e;
  auto layouts = prefs::ResourceFile::open(QZ_LAYOUTS, e);
  if (!host || !layouts) {
    std::fprintf(stderr, "bench_editors: %s%s\n", why.c_str(), e.describe().c_str());
    return 1;
  }
  toolkit::Session session;
  ui::UiContext ui(session, *layouts, *host->cx);
  ui::ProgramUnitEditor pw(ui);
  auto* editor = qobject_cast<QsciScintilla*>(session.widget(pw.editorView()));
  double editorTime[2] = {0, 0};
  for (int round = 0; round < 2; ++round) {
    const int matches = round == 0 ? 10000 : 20000;
    const std::string text = makeUnit(matches);
    // The first run also pays for warming up.
    std::size_t peerCount = 0;
    double peerTime = 0;
    for (int run = 0; run < 3; ++run) {
      const double p = peer(text, peerCount);
      peerTime = run == 0 ? p : std::min(peerTime, p);
      editor->setText(QString::fromStdString(text));
      const auto t0 = Clock::now();
      auto n = ui::replaceAll(ui, pw.editorView(), {"v_total", false, true}, "v_grand");
      const double e = seconds(t0, Clock::now());
      editorTime[round] = run == 0 ? e : std::min(editorTime[round], e);
      if (!n || *n != peerCount) {
        std::fprintf(stderr, "bench_editors: %zu replaced, the peer %zu\n", n ? *n : 0, peerCount);
        return 1;
      }
    }
    std::printf("Replace All, %d matches in 50,000 lines: editor %.4f s, common::Regex on a string %.4f s, ratio %.2f "
                "(target <= 10)\n",
                matches, editorTime[round], peerTime, editorTime[round] / peerTime);
  }
  std::printf("Replace All, 20,000 against 10,000 matches: ratio %.2f (target <= 2.2)\n", editorTime[1] / editorTime[0]);
  if (!compileInEditor(ui, data)) return 1;
  if (!selectAtPrompt(ui, data)) return 1;
  return 0;
}
