// The editors against plain string work, ratios printed in one run:
// - Replace All of 10,000 matches in a 50,000-line unit in the program-unit
//   editor's control against the same replacement done with common::Regex
//   on a std::string (target: at most 10x);
// - 20,000 matches against 10,000 (target: at most 2.2x: no walk from the
//   text's start per match).
// Runs offscreen: QT_QPA_PLATFORM=offscreen build/bin/bench_editors
#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <Qsci/qsciscintilla.h>

#include "common/env.h"
#include "common/regex.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzuhost.h"
#include "ui/qzupw.h"
#include "ui/qzusr.h"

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

}  // namespace

int main(int argc, char** argv) {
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
    std::size_t peerCount = 0;
    const double peerTime = peer(text, peerCount);
    editor->setText(QString::fromStdString(text));
    const auto t0 = Clock::now();
    auto n = ui::replaceAll(ui, pw.editorView(), {"v_total", false, true}, "v_grand");
    editorTime[round] = seconds(t0, Clock::now());
    if (!n || *n != peerCount) {
      std::fprintf(stderr, "bench_editors: %zu replaced, the peer %zu\n", n ? *n : 0, peerCount);
      return 1;
    }
    std::printf("Replace All, %d matches in 50,000 lines: editor %.4f s, common::Regex on a string %.4f s, ratio %.2f "
                "(target <= 10)\n",
                matches, editorTime[round], peerTime, editorTime[round] / peerTime);
  }
  std::printf("Replace All, 20,000 against 10,000 matches: ratio %.2f (target <= 2.2)\n", editorTime[1] / editorTime[0]);
  return 0;
}
