// Prepares a new editor control: UTF-8, line numbers, the icon margin and
// its marks, the colouring of its language.
#pragma once

class QsciScintilla;

namespace toolkit::editor {

void setUp(QsciScintilla* e, bool java);

}  // namespace toolkit::editor
