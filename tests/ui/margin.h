// A click in a source editor's icon margin beside a line, where the user
// clicks to set or delete a breakpoint; and the line's margin marks.
#pragma once

#include <QApplication>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include <cstdint>

#include "toolkit/editor.h"

namespace uitest {

// line: 1 first.
inline void clickIconMargin(QsciScintilla* e, int line) {
  const int x = e->marginWidth(0) + e->marginWidth(1) / 2;
  const long pos = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  const long y = e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos) +
                 e->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, static_cast<unsigned long>(line - 1)) / 2;
  QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(x, static_cast<int>(y)));
  QApplication::processEvents();
}

// The margin flags of every line, 1 first (index 0 unused): 1 an enabled
// breakpoint, 2 a disabled one, 4 the current line.
inline std::vector<std::uint32_t> iconFlags(const toolkit::Session& s, toolkit::Control editor) {
  int count = 0;
  toolkit::editor::lineCount(s, editor, count);
  std::vector<std::uint32_t> flags(static_cast<std::size_t>(count) + 1, 0);
  for (int l = 1; l <= count; ++l) toolkit::editor::lineIcons(s, editor, l, flags[static_cast<std::size_t>(l)]);
  return flags;
}

}  // namespace uitest
