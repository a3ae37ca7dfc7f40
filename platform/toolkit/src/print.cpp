// Print settings over a QScintilla printer and Qt's two print dialogs.
#include "toolkit/print.h"

#include <Qsci/qsciprinter.h>

#include <QApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>

#include "session_impl.h"

namespace toolkit {

// Keeps the output file and page orientation in one QsciPrinter, which the print and page setup
// dialogs edit directly. What a dialog changes is therefore seen by later calls on the same
// settings. A script set on the session takes the dialogs' place.
PrintSettings::PrintSettings() : printer_(std::make_unique<QsciPrinter>(QPrinter::ScreenResolution)) {}
PrintSettings::~PrintSettings() = default;

void PrintSettings::setOutputFile(std::string_view path) {
  // The format is set outright, so a path without a .pdf suffix still gives PDF, and an empty path
  // returns to the native printer.
  printer_->setOutputFormat(path.empty() ? QPrinter::NativeFormat : QPrinter::PdfFormat);
  printer_->setOutputFileName(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PrintSettings::outputFile() const { return printer_->outputFileName().toStdString(); }

void PrintSettings::setLandscape(bool on) {
  printer_->setPageOrientation(on ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool PrintSettings::landscape() const { return printer_->pageLayout().orientation() == QPageLayout::Landscape; }

void setPrintScript(Session& s, PrintScript script) { s.impl().printScript = std::move(script); }

Status runPrintDialog(Session& s, PrintDialogKind kind, PrintSettings& settings) {
  // With a script set no dialog opens, and its status is returned as it is.
  if (s.impl().printScript) return s.impl().printScript(kind, settings);
  QWidget* parent = QApplication::activeWindow();
  int answer = 0;
  if (kind == PrintDialogKind::Print) {
    QPrintDialog d(&settings.printer(), parent);
    answer = d.exec();
  } else {
    QPageSetupDialog d(&settings.printer(), parent);
    answer = d.exec();
  }
  return answer == QDialog::Accepted ? Status::Ok : Status::Cancelled;
}

}  // namespace toolkit
