// The compilation-message browser.
#include "ui/qzubp.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QSplitter>

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"

namespace ui {
namespace {

// Turns the messages of several units into rows of one list widget, with lines_, texts_ and the
// widget's rows matching by index. setUnits and the watched unit events lead to refresh, which
// rebuilds both vectors; fill then copies the texts into the widget. Navigation searches lines_
// and ends in select, which sets selection_, moves the cursor and calls onSelect. filling_ is
// raised around the code's own widget changes so that their signals do not come back as
// selections. Units and messages are borrowed pointers, so a rebuild has to follow when a unit's
// results change or it goes.
constexpr std::uint32_t kWatched = qz::kQzppuEvSource | qz::kQzppuEvResults | qz::kQzppuEvDestroy;
constexpr int kDefaultWidth = 76;

// UTF-8 bytes after the first of a character have the top bits 10: 0xA9 gives 0x80 and counts, 'A'
// (0x41) gives 0x40 and does not.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string text(UiContext& ui, int number, std::string_view fallback) {
  std::string out;
  common::ErrorFrame quiet(ui.env().errors());
  // A nonzero result means the text was not found, and the built-in English format stands in.
  if (qz::qzpstfind(ui.env(), ui.cx(), 0, common::msgcode("qzubp", number), out, 255)) return std::string(fallback);
  return out;
}

}  // namespace

void showMessagePlace(toolkit::Session& s, toolkit::Control editor, int line, int column) {
  namespace ed = toolkit::editor;
  ed::Attributes a;
  a.mask = ed::Caret;
  a.caret = {std::max(1, line), std::max(0, column - 1)};
  // BadValue is the one answer worth a second try: the column may lie past the line's end. If the
  // line itself does not exist, lineEnd fails and the caret stays.
  if (ed::set(s, editor, a) != toolkit::Status::BadValue) return;
  int end = 0;
  if (ed::lineEnd(s, editor, a.caret.line, end) != toolkit::Status::Ok) return;
  a.caret.column = end;
  ed::set(s, editor, a);
}

int messagePaneShare(toolkit::Session& s, toolkit::Control splitter, toolkit::Control list) {
  auto* split = qobject_cast<QSplitter*>(s.widget(splitter));
  QWidget* pane = s.widget(list);
  if (!split || !pane || pane->isHidden()) return 0;
  const QList<int> sizes = split->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // Adding half the total rounds to the nearest percent: sizes 100 and 200 give (20000 + 150) /
  // 300 = 67. A splitter with no sizes yet totals 0 and must not be divided by.
  return total > 0 ? (sizes.value(1) * 100 + total / 2) / total : 0;
}

// Just the closing summary, with neither number nor line, is left out; a numbered message without
// a line is still listed.
bool listedMessage(const qz::qzpmg& m) { return m.number != 0 || m.line != 0; }

bool hasListedMessages(const qz::qzppu& unit) {
  return std::any_of(unit.messages.begin(), unit.messages.end(), [](const auto& m) { return listedMessage(*m); });
}

// "ab cd ef" at width 4 gives {0,3}, {3,3}, {6,2}: the blank stays at the end of the piece before
// the cut. An empty line gives a piece of length 0, while empty text or a final line end adds
// none.
std::vector<TextPiece> cutMessage(std::string_view text, int width) {
  std::vector<TextPiece> pieces;
  // A width of at least 1 makes each pass take a character; with 0 the loop would stand still on a
  // non-empty line.
  const std::size_t w = static_cast<std::size_t>(std::max(1, width));
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    // Characters up to the width, counted as code points.
    std::size_t cut = at;
    std::size_t chars = 0;
    while (cut < end && chars < w) {
      ++cut;
      while (cut < end && continuation(text[cut])) ++cut;
      ++chars;
    }
    if (cut < end) {
      // Too long: after the last blank within the width, else at the width.
      const std::size_t blank = text.substr(at, cut - at).rfind(' ');
      // A blank at the very start is no place to cut, since the piece would hold nothing but that
      // blank.
      if (blank != std::string_view::npos && blank > 0) cut = at + blank + 1;
      pieces.push_back({at, cut - at});
      at = cut;
    } else {
      pieces.push_back({at, end - at});
      at = nl == std::string_view::npos ? end : nl + 1;
    }
  }
  return pieces;
}

MessageBrowser::MessageBrowser(UiContext& ui, toolkit::Control list) : ui_(ui), list_(list) {
  unitFormat1_ = text(ui_, 1, "%s %s: %d message");
  unitFormat2_ = text(ui_, 2, "%s %s: %d messages");
  headingFormat_ = text(ui_, 3, "Message %d at line %d, column %d:");
  if (auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_))) {
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click, or Enter on the line the keyboard is on, selects its message.
    QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int row) {
      // Clearing the list reports row -1, which is no line.
      if (!filling_ && row >= 0) select(row);
    });
    // Activation also reaches the row that is already current, for which no row change is
    // signalled, as when up or down has moved the cursor there.
    QObject::connect(l, &QListWidget::itemActivated, l, [this, l](QListWidgetItem* item) {
      if (!filling_) select(l->row(item));
    });
  }
}

// The units keep this object's address as observer data, so it must be taken out before the object
// goes.
MessageBrowser::~MessageBrowser() { watch(false); }

void MessageBrowser::watch(bool on) {
  for (qz::qzppu* u : units_) {
    if (on) u->observers.add(kWatched, &MessageBrowser::onUnit, this);
    else u->observers.remove(this);
  }
}

void MessageBrowser::setUnits(std::vector<qz::qzppu*> units) {
  // Watching must end while units_ still names the old units; after the assignment they could no
  // longer be reached to remove the observer.
  watch(false);
  units_ = std::move(units);
  watch(true);
  refresh();
}

void MessageBrowser::setEmptyText(std::string text) {
  emptyText_ = std::move(text);
  fill();
}

common::MsgCode MessageBrowser::onUnit(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<MessageBrowser*>(data);
  if (bits & qz::kQzppuEvDestroy) {
    // Nothing of the unit may stay: its lines go at once.
    auto* unit = static_cast<qz::qzppu*>(sender);
    // The unit has to leave units_ before refresh runs, or its messages would be read again while
    // it is being destroyed.
    std::erase(self->units_, unit);
    unit->observers.remove(self);
  }
  self->refresh();
  return 0;
}

void MessageBrowser::refresh() {
  lines_.clear();
  texts_.clear();
  selection_ = -1;
  int width = kDefaultWidth;
  if (QWidget* w = ui_.session().widget(list_)) {
    const int cw = QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0'));
    // The four columns taken off match the indent of text rows: 640 pixels at 8 per digit give 80
    // - 4 = 76. A list too narrow to leave more than 10 columns uses the default width.
    if (cw > 0 && w->width() / cw - 4 > 10) width = w->width() / cw - 4;
  }
  common::Env& env = ui_.env();
  common::ErrorFrame quiet(env.errors());
  for (qz::qzppu* u : units_) {
    std::vector<const qz::qzpmg*> messages;
    for (const auto& m : u->messages)
      if (listedMessage(*m)) messages.push_back(m.get());
    if (messages.empty()) continue;
    const std::string name = qz::qzppugname(env, ui_.cx(), *u).value_or("");
    const std::string_view kind = qz::qzpputname(env, ui_.cx(), u->kind);
    const std::string_view texts[] = {kind, name};
    const std::int32_t count[] = {static_cast<std::int32_t>(messages.size())};
    std::string heading;
    // Units without listed messages were skipped above, so fewer than 2 means exactly one. If
    // formatting fails, the bare name serves as heading.
    if (qz::qzxstprintf(env, heading, 256, messages.size() < 2 ? unitFormat1_ : unitFormat2_, texts, count))
      heading = name;
    lines_.push_back({LineKind::Unit, u, nullptr, {}});
    texts_.push_back(std::move(heading));
    for (const qz::qzpmg* m : messages) {
      const std::int32_t place[] = {static_cast<std::int32_t>(m->number), static_cast<std::int32_t>(m->line),
                                    static_cast<std::int32_t>(m->column)};
      std::string head;
      if (qz::qzxstprintf(env, head, 256, headingFormat_, {}, place)) head = headingFormat_;
      lines_.push_back({LineKind::Heading, u, m, {}});
      texts_.push_back("  " + head);
      const std::string_view body = m->text ? std::string_view(*m->text) : std::string_view();
      // A message without text gets its heading row and no text rows.
      for (const TextPiece& p : cutMessage(body, width)) {
        lines_.push_back({LineKind::Text, u, m, p});
        texts_.push_back("    " + std::string(body.substr(p.offset, p.length)));
      }
    }
  }
  fill();
  // Comes after fill because the row must exist. With selection_ at -1 this highlights nothing and
  // does not call onSelect.
  moveCursor(0);
}

void MessageBrowser::fill() {
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  if (!l) return;
  filling_ = true;
  l->clear();
  // The placeholder row has no entry in lines_, so it gets no item flags, and select refuses its
  // index as well.
  if (lines_.empty() && !emptyText_.empty()) {
    auto* item = new QListWidgetItem(QString::fromStdString(emptyText_), l);
    item->setFlags(Qt::NoItemFlags);
  }
  for (const std::string& t : texts_) l->addItem(QString::fromStdString(t));
  filling_ = false;
}

std::string MessageBrowser::lineText(int index) const {
  return index >= 0 && index < static_cast<int>(texts_.size()) ? texts_[static_cast<std::size_t>(index)] : "";
}

void MessageBrowser::moveCursor(int line) {
  cursor_ = line;
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  if (!l || lines_.empty()) return;
  filling_ = true;
  // The cursor may stand one past the end: with 5 lines, cursor 5 still shows row 4.
  const int row = std::min(line, static_cast<int>(lines_.size()) - 1);
  // Once something is selected the highlight follows the cursor, although selection_ itself stays
  // put; before that, just the current row moves.
  l->setCurrentRow(row, selection_ >= 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
  if (selection_ < 0) l->clearSelection();
  l->scrollToItem(l->item(row));
  filling_ = false;
}

// Any line of a message stands for the whole message. With a heading at 1 and text at 2 and 3,
// select(3) sets selection_ to 1 and scrolls row 3 into view first. A unit heading has no message
// and selects itself.
common::MsgCode MessageBrowser::select(int line) {
  const int n = static_cast<int>(lines_.size());
  if (line < 0 || line >= n) return kUbpNoLine;
  int first = line;
  const Line& chosen = lines_[static_cast<std::size_t>(line)];
  if (chosen.message) {
    while (first > 0 && lines_[static_cast<std::size_t>(first - 1)].message == chosen.message) --first;
    int lastLine = line;
    while (lastLine + 1 < n && lines_[static_cast<std::size_t>(lastLine + 1)].message == chosen.message) ++lastLine;
    // The whole message in view, its first line last.
    if (auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_))) l->scrollToItem(l->item(lastLine));
  }
  selection_ = first;
  moveCursor(first);
  const Line& sel = lines_[static_cast<std::size_t>(first)];
  // Runs last, when selection and cursor are settled, and again each time the same message is
  // selected.
  if (onSelect) onSelect(sel.unit, sel.message);
  return 0;
}

common::MsgCode MessageBrowser::nextMessage() {
  // With nothing selected the search starts at 0 and finds the first message.
  for (int i = selection_ + 1; i < static_cast<int>(lines_.size()); ++i)
    if (lines_[static_cast<std::size_t>(i)].kind == LineKind::Heading) return select(i);
  return kUbpNoLine;
}

common::MsgCode MessageBrowser::previousMessage() {
  if (selection_ <= 0 || selection_ >= static_cast<int>(lines_.size())) return kUbpNoLine;
  for (int i = selection_ - 1; i >= 0; --i)
    if (lines_[static_cast<std::size_t>(i)].kind == LineKind::Heading) return select(i);
  return kUbpNoLine;
}

common::MsgCode MessageBrowser::nextUnit() {
  if (selection_ < 0 || selection_ >= static_cast<int>(lines_.size())) return kUbpNoLine;
  const qz::qzppu* from = lines_[static_cast<std::size_t>(selection_)].unit;
  for (int i = selection_ + 1; i < static_cast<int>(lines_.size()); ++i) {
    const Line& l = lines_[static_cast<std::size_t>(i)];
    // Stops on the next unit's first message, not on its unit heading.
    if (l.kind == LineKind::Heading && l.unit != from) return select(i);
  }
  return kUbpNoLine;
}

common::MsgCode MessageBrowser::previousUnit() {
  if (selection_ <= 0 || selection_ >= static_cast<int>(lines_.size())) return kUbpNoLine;
  const qz::qzppu* from = lines_[static_cast<std::size_t>(selection_)].unit;
  for (int i = selection_ - 1; i >= 0; --i) {
    const Line& l = lines_[static_cast<std::size_t>(i)];
    // Searching backward meets the previous unit's last message first, so that is the one
    // selected.
    if (l.kind == LineKind::Heading && l.unit != from) return select(i);
  }
  return kUbpNoLine;
}

common::MsgCode MessageBrowser::currentMessage() {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(lines_.size())) return kUbpNoLine;
  return select(cursor_);
}

common::MsgCode MessageBrowser::up() {
  // From one past the end, the first step up leaves the widget on the same last row.
  if (cursor_ <= 0) return kUbpFirstLine;
  moveCursor(cursor_ - 1);
  return 0;
}

common::MsgCode MessageBrowser::down() {
  // The cursor may rest one line past the last.
  if (cursor_ >= static_cast<int>(lines_.size())) return kUbpLastLine;
  moveCursor(cursor_ + 1);
  return 0;
}

common::MsgCode MessageBrowser::locate(const qz::qzppu* unit, const qz::qzpmg* message) {
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    const Line& l = lines_[static_cast<std::size_t>(i)];
    // With a null message this matches the unit's own heading, the one kind of line that carries
    // none.
    if (l.unit == unit && l.message == message) return select(i);
  }
  return kUbpNoLine;
}

void MessageBrowser::last() {
  if (!lines_.empty()) moveCursor(static_cast<int>(lines_.size()) - 1);
}

}  // namespace ui
