// Library text conversion through ATTACH, EXPORT, DETACH, CREATE and SAVE.
#include "dialogs/qzucv.h"

#include <filesystem>

#include "common/env.h"
#include "interp/qziin.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"

namespace dialogs {
namespace {

constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }

common::MsgCode run(ui::UiContext& ui, const char* verb, std::span<const ui::CommandOption> opts) {
  if (ui::runCommand(ui, common::msgcode(verb, 1), opts) == qz::kQziinFailed)
    return ui.env().errors().last() ? ui.env().errors().last() : 1;
  return 0;
}

}  // namespace

common::MsgCode libraryToText(ui::UiContext& ui, std::string_view path, std::string& textPath) {
  const std::filesystem::path p(path);
  const std::string base = p.stem().string();
  // The text form goes beside the library the caller named, never to a
  // library of the same name found elsewhere along the search path.
  const std::string text = (p.parent_path() / (base + ".hvd")).string();
  const ui::CommandOption attach[] = {{kw(22), {std::string(path)}}, {kw(73), {}}};
  if (common::MsgCode rc = run(ui, "qzcat", attach)) return rc;
  const ui::CommandOption exportOpts[] = {{kw(22), {base}}, {kw(17), {text}}};
  const common::MsgCode exported = run(ui, "qzcex", exportOpts);
  const ui::CommandOption detach[] = {{kw(22), {base}}};
  const common::MsgCode detached = run(ui, "qzcdt", detach);
  if (exported) return exported;
  if (detached) return detached;
  textPath = text;
  return 0;
}

common::MsgCode textToLibrary(ui::UiContext& ui, std::string_view path) {
  const std::string base = std::filesystem::path(path).stem().string();
  const ui::CommandOption create[] = {
      {kw(22), {base}}, {kw(73), {}}, {kw(42), {std::string(path)}}, {kw(86), {}}, {kw(76), {}}};
  if (common::MsgCode rc = run(ui, "qzccr", create)) return rc;
  const ui::CommandOption save[] = {{kw(22), {base}}};
  return run(ui, "qzcsa", save);
}

common::MsgCode sourceHook(ui::UiContext&, int) { return 0; }

}  // namespace dialogs
