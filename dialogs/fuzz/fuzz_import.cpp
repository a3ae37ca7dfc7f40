// Any bytes as a file imported into a source editor: well-formed UTF-8 text
// without NUL bytes goes in at the caret exactly as it was in the file;
// anything else is refused with qzute 4 and the editor keeps its text.
// Anything else aborts.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/env.h"
#include "dialogs/fuzz/fuzz_world.h"
#include "nls/nls.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzupw.h"
#include "ui/qzute.h"

namespace {

namespace ed = toolkit::editor;

[[noreturn]] void fail(const std::string& text, const char* why) {
  std::fprintf(stderr, "fuzz_import: %s:\n%s\n", why, text.c_str());
  std::abort();
}

std::string editorText(ui::UiContext& ui, toolkit::Control v) {
  ed::Attributes a;
  a.mask = ed::Text;
  if (ed::get(ui.session(), v, a) != toolkit::Status::Ok) fail("", "the editor cannot be read");
  return a.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::World& w = fuzzworld::world("fuzz_import");
  ui::UiContext& ui = *w.ui;
  common::Env& env = ui.env();
  static QTemporaryDir dir;
  // Never destroyed, like the world it lives in.
  static auto* editor = new ui::ProgramUnitEditor(ui);
  if (!editor->loaded()) fail(ui.errorAlertText(), "no editor");
  const toolkit::Control v = editor->editorView();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = dir.filePath("input.hvs").toStdString();
  {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
      fail(path, "the input cannot be written");
  }
  // Before: a short text, the caret inside its second line.
  const std::string before = "BEGIN\n  x := 'ä';\nEND;\n";
  ed::Attributes a;
  a.mask = ed::Text | ed::Editable | ed::Caret | ed::Selection;
  a.text = before;
  a.editable = true;
  a.caret = a.selectionStart = a.selectionEnd = {2, 2};
  const toolkit::Status st = ed::set(ui.session(), v, a);
  if (st != toolkit::Status::Ok && st != toolkit::Status::FollowUp) fail(before, "the editor cannot be set");
  const int errors = env.errors().count();
  const common::MsgCode rc = ui::importFile(ui, v, path);
  const std::string after = editorText(ui, v);
  const bool text = bytes.find('\0') == std::string::npos && nls::isValidUtf8(bytes);
  if (text) {
    if (rc != 0) fail(ui.errorAlertText(), "a text was refused");
    // Byte offset of line 2, column 2 in the text before.
    const std::string want = before.substr(0, 8) + bytes + before.substr(8);
    if (after != want) fail(after, "the text did not go in exactly at the caret");
  } else {
    if (rc != ui::kUteNotText || env.errors().count() != errors + 1) fail(bytes, "bad bytes were not refused");
    if (after != before) fail(after, "a refused import changed the editor");
  }
  env.errors().clear();
  return 0;
}
