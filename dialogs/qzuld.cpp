// The load, load-file and log dialogs.
#include "dialogs/qzuld.h"

#include "common/env.h"
#include "common/observers.h"
#include "dialogs/qzulw.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "prefs/resource.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzppu.h"

namespace dialogs {
namespace {

constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }

// Runs a line at the prompt; the interpreter's failure as the pending error.
common::MsgCode run(ui::UiContext& ui, std::string_view line) {
  const int answer = ui::interpretCommand(ui, line);
  if (answer == qz::kQziinFailed) return ui.env().errors().last() ? ui.env().errors().last() : 1;
  return 0;
}

// What a load made: the first unit created while it ran, and the report.
struct UnitWatch {
  qz::qzppu* unit = nullptr;
  common::MsgCode report = 0;
};

common::MsgCode watchUnits(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* w = static_cast<UnitWatch*>(data);
  auto* unit = static_cast<qz::qzppu*>(sender);
  if (bits == qz::kQzpcxEvNewUnit) {
    if (!w->unit) w->unit = unit;
  } else if (bits == 0x4000) {
    if (unit && unit == w->unit) w->report = kLdCompiled;
  } else if (bits == 0x10 && unit && unit == w->unit) {
    // An edit copy hands the watch to the unit it was copied from.
    if (qz::qzppu* parent = qz::qzppuzero(unit); parent && parent != unit) {
      w->unit = parent;
    } else {
      if (w->report) w->report = qz::qzppucompiledunit(*unit) ? 0 : kLdInvalid;
      w->unit = nullptr;
    }
  }
  return 0;
}

}  // namespace

const ModuleInfo LoadDialog::kInfo{"qzuld", 7, 4, 5, 6};
const ModuleInfo LoadFileDialog::kInfo{"qzuin", 9, 6, 7, 8};
const ModuleInfo LogDialog::kInfo{"qzulg", 9, 6, 7, 8};

common::MsgCode LoadDialog::verb() const { return common::msgcode("qzclo", 1); }
common::MsgCode LoadFileDialog::verb() const { return common::msgcode("qzcin", 1); }
common::MsgCode LogDialog::verb() const { return common::msgcode("qzclg", 1); }

void FileCommandDialog::prepare() {
  setText(kFile, "");
  for (const Box& b : boxes()) setChecked(b.control, false);
  if (resource() == "qzulg") setChecked(LogDialog::kShowWindow, false);
}

void FileCommandDialog::button(int index) {
  if (index == kBrowse) browse();
}

common::MsgCode FileCommandDialog::browse() {
  std::string path;
  const toolkit::Status st = owner().runFileDialog(std::string(info().name) + "_filedlg", path);
  if (st == toolkit::Status::Cancelled) return 0;
  if (st != toolkit::Status::Ok) return owner().env().errors().last();
  setText(kFile, path);
  return 0;
}

common::MsgCode formatFileCommand(ui::UiContext& ui, common::MsgCode verb, std::string_view file,
                                  std::span<const int> keywords, std::string& line) {
  std::vector<ui::CommandOption> opts{{kw(17), {std::string(file)}}};
  for (int k : keywords) opts.push_back({kw(k), {}});
  return ui::formatCommand(ui, verb, opts, line);
}

common::MsgCode FileCommandDialog::format(std::string& line) {
  const std::string name = text(kFile);
  if (name.empty()) return fail(2);
  std::vector<int> keywords;
  for (const Box& b : boxes())
    if (checked(b.control)) keywords.push_back(b.keyword);
  return formatFileCommand(owner(), verb(), name, keywords, line);
}

common::MsgCode LoadDialog::accept() {
  // A QUIT in what runs destroys the window; the record outlives this call.
  const std::shared_ptr<Dialog> self = shared_from_this();
  std::string line;
  if (common::MsgCode rc = format(line)) return rc;
  qz::qzpcx& cx = owner().cx();
  if (!cx.observers) cx.observers = std::make_unique<common::ObserverList>();
  UnitWatch watch;
  cx.observers->add(qz::kQzpcxEvNewUnit | 0x4000 | 0x10, &watchUnits, &watch);
  run(owner(), line);
  cx.observers->remove(&watch);
  if (watch.report == kLdCompiled && watch.unit) {
    const std::string name = qz::qzppugname(owner().env(), cx, *watch.unit).value_or("");
    owner().env().errors().push(kLdCompiled, {name});
  } else if (watch.report) {
    owner().env().errors().push(kLdInvalid, {text(kFile)});
  }
  // The command's own failures show; the dialog has done its part.
  return close();
}

common::MsgCode LoadFileDialog::accept() {
  // A QUIT in what runs destroys the window; the record outlives this call.
  const std::shared_ptr<Dialog> self = shared_from_this();
  std::string line;
  if (common::MsgCode rc = format(line)) return rc;
  if (common::MsgCode rc = run(owner(), line)) return rc;
  return close();
}

common::MsgCode LogDialog::accept() {
  // A QUIT in what runs destroys the window; the record outlives this call.
  const std::shared_ptr<Dialog> self = shared_from_this();
  std::string line;
  if (common::MsgCode rc = format(line)) return rc;
  if (common::MsgCode rc = run(owner(), line)) return rc;
  if (!owner().interpreter().log) return 0;
  const bool window = checked(kShowWindow);
  common::MsgCode rc = close();
  if (window) LogWindow::open(owner());
  return rc;
}

}  // namespace dialogs
