// The conversion driver: converts a set of units from version 1 to version 2, interactively.
#include "convert/qzzcxrun.h"

#include <filesystem>
#include <string>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzpcvapply.h"
#include "convert/qzzcx.h"
#include "convert/qzzcxlog.h"
#include "foundation/qzxst.h"

namespace qz {

namespace {

inline constexpr common::MsgCode kNothingToConvert = common::msgcode("qzzcx", 1);

// Whether the log goes on the end of an existing file. A name the caller
// gave is replaced unless the descriptor asked to append; a name derived
// from the library is never silently replaced: a batch run appends, an
// interactive run asks.
common::MsgCode appendToLog(common::Env& env, qzzcx& r, qzzcxui* ui, bool& append) {
  append = false;
  if (!r.logName || !r.derivedLogName || r.append) return 0;
  const std::string path = qzzcxlogpath(*r.logName);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return 0;
  if (!ui) {
    append = true;
    return 0;
  }
  bool replace = false;
  if (common::MsgCode rc = ui->replaceLog(env, path, replace)) return rc;
  append = !replace;
  return 0;
}

common::MsgCode writeLog(common::Env& env, qzzcx& r, qzzcxui* ui) {
  bool append = false;
  if (common::MsgCode rc = appendToLog(env, r, ui, append)) return rc;
  return qzzcxwritelog(env, r, append);
}

std::shared_ptr<qzzcx> makeRecord(common::Env& env, qzpcx& cx, const qzzcxdesc& desc) {
  std::shared_ptr<qzzcx> r = qzzcxcreate(env, cx, desc);
  if (!r && !env.errors().last()) env.errors().push(kNothingToConvert);
  return r;
}

}  // namespace

int qzzcxresult(int bits) {
  if (bits & kQzpcvFailed) return kQzzcxFailed;
  const bool applied = bits & kQzpcvConverted, messages = bits & kQzpcvMessages;
  return applied ? (messages ? kQzzcxAppliedMessages : kQzzcxApplied) : (messages ? kQzzcxMessages : kQzzcxNothing);
}

int qzzcxbatchconvert(common::Env& env, qzpcx& cx, const qzzcxdesc& desc) {
  std::shared_ptr<qzzcx> r = makeRecord(env, cx, desc);
  if (!r) return kQzzcxFailed;
  int bits = 0;
  const std::uint32_t skip = r->skipMask;
  for (qzppu* u : r->units) {
    bits |= qzpcvpuconvert(env, *u, [skip](common::Env& e, qzppu& unit, qzpcv& item) -> common::MsgCode {
      return (item.kind & skip) ? 0 : qzpcviconvert(e, unit, item);
    }, true);
    if (bits & kQzpcvFailed) return kQzzcxFailed;
  }
  if (writeLog(env, *r, nullptr)) return kQzzcxFailed;
  return qzzcxresult(bits);
}

int qzzcxconvert(common::Env& env, qzpcx& cx, qzzcxui& ui, const qzzcxdesc& desc) {
  // The record goes with the run on every way out, unless the summary
  // window took it over.
  std::shared_ptr<qzzcx> r = makeRecord(env, cx, desc);
  if (!r) return kQzzcxFailed;
  if (r->units.empty()) return kQzzcxNothing;
  std::uint32_t autoMask = 0, skipMask = 0;
  if (ui.options(env, autoMask, skipMask)) return kQzzcxFailed;
  r->autoMask |= autoMask;
  r->skipMask |= skipMask;
  const std::string title = qzzcxsload(env, *r, "qzzcx_prtitle").value_or("");
  if (ui.progressOpen(env, r, title)) return kQzzcxFailed;
  const std::string message = qzzcxsload(env, *r, "qzzcx_prmsg").value_or("");
  int bits = 0;
  const std::size_t n = r->units.size();
  for (std::size_t i = 0; i < n; ++i) {
    qzppu& u = *r->units[i];
    std::string name = qzzcxgpuname(env, u);
    if (name.size() > 79) name.resize(79);
    std::string line;
    const std::array<std::string_view, 1> texts{name};
    if (qzxstprintf(env, line, 128, message, texts, {})) env.errors().pop();  // a cut line still shows
    if (ui.progress(env, line, static_cast<int>(i * 100 / n))) return kQzzcxFailed;
    bits |= qzpcvpuconvert(env, u, [&](common::Env& e, qzppu& unit, qzpcv& item) -> common::MsgCode {
      // The masks are read anew for each item: an answer may change them.
      if (item.kind & r->skipMask) return 0;
      if (item.kind & r->autoMask) return qzpcviconvert(e, unit, item);
      return ui.ask(e, r, unit, item);
    });
    if (bits & kQzpcvFailed) {
      ui.progressHide(env);
      return kQzzcxFailed;
    }
  }
  ui.progressHide(env);
  const std::string summaryTitle = qzzcxsload(env, *r, "qzzcx_smtitle").value_or("");
  if (ui.summary(env, r, summaryTitle)) return kQzzcxFailed;
  if (writeLog(env, *r, &ui)) return kQzzcxFailed;
  return qzzcxresult(bits);
}

}  // namespace qz
