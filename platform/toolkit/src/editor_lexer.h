// Colouring of Halvec (and Java) source in the editor control through the
// common token scanner. Lines are styled one at a time; each line keeps the
// construct it leaves open (a string or comment spanning lines) as its line
// state, so an edit restyles only from its line until the states agree
// again. Text the scanner refuses is marked and scanning goes on after it.
#pragma once

#include <Qsci/qscilexercustom.h>

#include "common/lexer.h"

namespace toolkit {

class SourceLexer : public QsciLexerCustom {
 public:
  enum Style { Default, Keyword, Comment, String, Number, Name, Error, StyleCount };

  SourceLexer(common::ScanDialect dialect, QObject* parent);
  const char* language() const override;
  QString description(int style) const override;
  QColor defaultColor(int style) const override;
  QFont defaultFont(int style) const override;
  void styleText(int start, int end) override;

 private:
  // Styles one line (bytes [from, to) of the document) continuing the open
  // construct carry; gives the construct the line leaves open.
  common::ScanCarry styleLine(const QByteArray& bytes, common::ScanCarry carry, int from);
  common::ScanDialect dialect_;
};

}  // namespace toolkit
