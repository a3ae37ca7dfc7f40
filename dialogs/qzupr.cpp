// Print settings and the document viewer.
#include "dialogs/qzupr.h"

#include <QFileInfo>

#include "common/env.h"
#include "dialogs/qzuqt.h"
#include "foundation/qzpst.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"

namespace dialogs {

// Two pieces of state on the UI context are shared here: the print settings and the window of the
// document viewer. Settings are first stored when a dialog is confirmed; printing without any uses
// defaults for that one job and does not keep them. The documentation is opened once and its
// window raised on later calls.
common::MsgCode choosePrintSettings(ui::UiContext& ui, toolkit::PrintDialogKind kind) {
  // The dialog works on a new object until it is confirmed, so that a
  // cancelled first dialog leaves no settings behind.
  std::shared_ptr<toolkit::PrintSettings> settings = ui.printSettings;
  if (!settings) settings = std::make_shared<toolkit::PrintSettings>();
  const toolkit::Status st = toolkit::runPrintDialog(ui.session(), kind, *settings);
  // Cancelling is no error: it leaves before pushStatus, so nothing is reported.
  if (st == toolkit::Status::Cancelled) return 0;
  if (common::MsgCode rc = ui.pushStatus(st)) return rc;
  ui.printSettings = std::move(settings);
  return 0;
}

common::MsgCode printEditor(ui::UiContext& ui, toolkit::Control editor) {
  std::shared_ptr<toolkit::PrintSettings> settings = ui.printSettings;
  if (!settings) settings = std::make_shared<toolkit::PrintSettings>();
  return ui.pushStatus(toolkit::editor::print(ui.session(), editor, *settings));
}

common::MsgCode openDocumentation(ui::UiContext& ui) {
  toolkit::Session& s = ui.session();
  // A remembered viewer that can no longer be shown falls through, and the document is opened in a
  // new window.
  if (ui.documentViewer && s.show(ui.documentViewer) == toolkit::Status::Ok)
    return ui.pushStatus(s.raise(ui.documentViewer));
  const std::string file = documentationFile();
  if (!QFileInfo(QString::fromStdString(file)).isReadable()) {
    ui.env().errors().push(kQtNoDocument, {file});
    return kQtNoDocument;
  }
  std::string title = "Documentation";
  {
    common::ErrorFrame quiet(ui.env().errors());
    qz::qzpstfind(ui.env(), ui.cx(), 0, common::msgcode("qzuqt", 1), title);
  }
  toolkit::Window w;
  if (common::MsgCode rc = ui.pushStatus(s.openDocument(file, title, w))) return rc;
  // Remembered only after a successful open, so a failure leaves the earlier handle as it was.
  ui.documentViewer = w;
  return 0;
}

}  // namespace dialogs
