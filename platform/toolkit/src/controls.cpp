// Values of the plain controls, read and written through their Qt widgets.
#include "toolkit/controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

namespace toolkit::controls {
namespace {

QString q(std::string_view t) { return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())); }

}  // namespace

// Plays a drag as two events, the start with row from current and the end with row to current. The
// events carry no row, so a handler has to take it from the list's selection. The rows themselves
// are not moved here.
Status dragRow(Session& s, Control v, int from, int to) {
  auto* l = qobject_cast<QListWidget*>(s.widget(v));
  if (!l) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  // Both rows are checked before the first event goes out, so a bad target never leaves a drag
  // half played. An empty list refuses every row.
  if (from < 0 || from >= l->count() || to < 0 || to >= l->count()) return Status::BadValue;
  for (const auto& [row, code] : {std::pair{from, controls::kDragStarted}, std::pair{to, controls::kDragEnded}}) {
    l->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    Event e;
    e.code = code;
    e.view = v;
    // A start that was not delivered with Ok stops the drag: no end is sent after it.
    if (Status st = s.send(e); st != Status::Ok) return st;
  }
  return Status::Ok;
}

// out is written only on Ok. Text edits answer their plain text, without formatting, while labels
// and buttons answer the string they were given, markup and & shortcut marks included.
Status text(const Session& s, Control v, std::string& out) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  QString t;
  if (auto* f = qobject_cast<QLineEdit*>(w)) t = f->text();
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) t = p->toPlainText();
  else if (auto* e = qobject_cast<QTextEdit*>(w)) t = e->toPlainText();
  else if (auto* l = qobject_cast<QLabel*>(w)) t = l->text();
  else if (auto* c = qobject_cast<QComboBox*>(w)) t = c->currentText();
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) t = b->text();
  else return Status::WrongKind;
  out = t.toStdString();
  return Status::Ok;
}

// A combo box that is not editable falls through to WrongKind, although text() reads it: its text
// can only change by choosing an item, as setSelected does.
Status setText(Session& s, Control v, std::string_view text) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  if (auto* f = qobject_cast<QLineEdit*>(w)) f->setText(q(text));
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(q(text));
  else if (auto* e = qobject_cast<QTextEdit*>(w)) e->setPlainText(q(text));
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(q(text));
  else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) c->setEditText(q(text));
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(q(text));
  else return Status::WrongKind;
  return Status::Ok;
}

// Inserts at the start of the selection, or at the cursor when nothing is selected. With the
// cursor at 2 in "abcd", inserting "XY" gives "abXYcd" and leaves the cursor at 4.
Status insertText(Session& s, Control v, std::string_view text) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  auto* f = qobject_cast<QLineEdit*>(w);
  if (!f) return Status::WrongKind;
  // Read before setText below, which drops the selection and moves the cursor.
  const int at = f->hasSelectedText() ? f->selectionStart() : f->cursorPosition();
  QString t = f->text();
  t.insert(at, q(text));
  f->setText(t);
  // Counts the converted text, not the bytes passed in: Qt positions are UTF-16 units, and a
  // letter such as é is two bytes in UTF-8 but one unit here.
  f->setCursorPosition(at + static_cast<int>(q(text).size()));
  return Status::Ok;
}

// Only a line edit has its text selected; any other view just gets the focus and still answers Ok.
Status focusSelect(Session& s, Control v) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  w->setFocus();
  if (auto* f = qobject_cast<QLineEdit*>(w)) f->selectAll();
  return Status::Ok;
}

// A push button that is not checkable answers WrongKind rather than false, and on is then left as
// it was.
Status checked(const Session& s, Control v, bool& on) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  auto* b = qobject_cast<QAbstractButton*>(w);
  if (!b || !b->isCheckable()) return Status::WrongKind;
  on = b->isChecked();
  return Status::Ok;
}

// Ok does not prove the state changed: Qt keeps the checked button of an exclusive group checked
// when asked to uncheck it. Check another button of the group instead.
Status setChecked(Session& s, Control v, bool on) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  auto* b = qobject_cast<QAbstractButton*>(w);
  if (!b || !b->isCheckable()) return Status::WrongKind;
  b->setChecked(on);
  return Status::Ok;
}

Status setDefaultButton(Session& s, Control v, bool on) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  auto* b = qobject_cast<QPushButton*>(w);
  if (!b) return Status::WrongKind;
  b->setDefault(on);
  return Status::Ok;
}

// Replaces the whole list, so the old selection goes with the old rows; an empty list just empties
// the control.
Status setItems(Session& s, Control v, std::span<const std::string> list) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  QStringList all;
  for (const std::string& i : list) all << q(i);
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    l->clear();
    l->addItems(all);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->clear();
    c->addItems(all);
  } else {
    return Status::WrongKind;
  }
  return Status::Ok;
}

// A stale handle leaves out alone, but a view of the wrong kind has already emptied it.
Status items(const Session& s, Control v, std::vector<std::string>& out) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  out.clear();
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
  } else {
    return Status::WrongKind;
  }
  return Status::Ok;
}

// Rows come in ascending order, not in the order they were selected. A combo box answers its
// current row, or none when it has no current item.
Status selected(const Session& s, Control v, std::vector<int>& rows) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  rows.clear();
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->isSelected()) rows.push_back(i);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->currentIndex() >= 0) rows.push_back(c->currentIndex());
  } else {
    return Status::WrongKind;
  }
  return Status::Ok;
}

Status setSelected(Session& s, Control v, std::span<const int> rows) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    // Every row is checked before the old selection is cleared, so BadValue leaves the list as it
    // was.
    for (int r : rows)
      if (r < 0 || r >= l->count()) return Status::BadValue;
    l->clearSelection();
    for (int r : rows) l->item(r)->setSelected(true);
    // The first row given becomes current. The Select flag adds it to the selection; without it, a
    // list allowing several rows could drop the others just selected.
    if (!rows.empty()) l->setCurrentRow(rows.front(), QItemSelectionModel::Select);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // A combo box holds one choice at most, so two rows are refused even if both exist. No rows
    // means index -1, nothing chosen.
    if (rows.size() > 1 || (rows.size() == 1 && (rows[0] < 0 || rows[0] >= c->count()))) return Status::BadValue;
    c->setCurrentIndex(rows.empty() ? -1 : rows[0]);
  } else {
    return Status::WrongKind;
  }
  return Status::Ok;
}

// A tabs view without pages answers Ok with index -1.
Status currentTab(const Session& s, Control v, int& index) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  auto* t = qobject_cast<QTabWidget*>(w);
  if (!t) return Status::WrongKind;
  index = t->currentIndex();
  return Status::Ok;
}

Status setCurrentTab(Session& s, Control v, int index) {
  QWidget* w = s.widget(v);
  if (!w) return Status::StaleHandle;
  auto* t = qobject_cast<QTabWidget*>(w);
  if (!t) return Status::WrongKind;
  // Checked here because Qt passes over an index outside the pages without telling the caller.
  if (index < 0 || index >= t->count()) return Status::BadValue;
  t->setCurrentIndex(index);
  return Status::Ok;
}

}  // namespace toolkit::controls
