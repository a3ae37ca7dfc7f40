// Print settings: the printer or PDF file, the page and its orientation, kept
// between prints. The print and page setup dialogs change them; an editor
// prints with them. Offscreen runs (and tests) answer the dialogs through a
// script instead of showing them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/session.h"

class QsciPrinter;

namespace toolkit {

class PrintSettings {
 public:
  PrintSettings();
  ~PrintSettings();
  PrintSettings(const PrintSettings&) = delete;
  PrintSettings& operator=(const PrintSettings&) = delete;

  // A PDF file to print into; empty prints to the printer chosen.
  void setOutputFile(std::string_view path);
  std::string outputFile() const;
  void setLandscape(bool on);
  bool landscape() const;

  QsciPrinter& printer() { return *printer_; }

 private:
  std::unique_ptr<QsciPrinter> printer_;
};

enum class PrintDialogKind { Print, PageSetup };

// Answers a dialog in place of the user: Ok or Cancelled, changing the
// settings as the user would have.
using PrintScript = std::function<Status(PrintDialogKind, PrintSettings&)>;
void setPrintScript(Session& s, PrintScript script);

// Runs the print or page setup dialog modal on the settings: Ok when the
// user confirmed (the settings hold the choices), Cancelled otherwise.
Status runPrintDialog(Session& s, PrintDialogKind kind, PrintSettings& settings);

}  // namespace toolkit
