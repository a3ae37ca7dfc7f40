// Builds windows from resource layouts: boxes of cells (no positions), the
// control kinds, bars and menus. Every fault names the file and the line of
// the section that holds it.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QTreeView>

#include <Qsci/qsciscintilla.h>

#include <array>
#include <functional>

#include "editor_setup.h"
#include "foreign_view.h"
#include "menu_filler.h"
#include "session_impl.h"
#include "toolkit/controls.h"
#include "toolkit/images.h"
#include "window_widget.h"

namespace toolkit {
namespace {

// Builds the widgets of one window from a parsed layout and registers each control with the
// session. Builder allocates the window's slot first, then cell() walks the tree: it checks a
// node, makes its widget, registers it, connects its signals and, for a box, recurses through
// fillBox(). Labels that name a control are collected on the way and linked at the end. The first
// fault is kept in the caller's error, the slots are freed and an empty handle comes back. After
// the build, the connections turn user input into session events.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The label text without its access-key marks ("&&" stays a literal "&").
QString plain(const QString& s) {
  // "&Back" becomes "Back" and "A && B" becomes "A & B"; a lone "&" at the very end is kept.
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

enum class Shape { Leaf, Box };
// The extra list starts and ends with a space and has one between names, because checkProps()
// searches for the name with a space on both sides.
struct Kind {
  std::string_view name;
  Shape shape;
  std::string_view extra;  // properties of this kind beyond the common ones
};
constexpr std::array kKinds{
    Kind{"box", Shape::Box, " direction "},
    Kind{"group", Shape::Box, " direction "},
    Kind{"splitter", Shape::Box, " direction "},
    Kind{"tabs", Shape::Box, " "},
    Kind{"page", Shape::Box, " direction "},
    Kind{"scroller", Shape::Box, " "},
    Kind{"label", Shape::Leaf, " buddy "},
    Kind{"button", Shape::Leaf, " default id "},
    Kind{"field", Shape::Leaf, " password readonly length "},
    Kind{"text", Shape::Leaf, " readonly "},
    Kind{"list", Shape::Leaf, " items multi drag "},
    Kind{"poplist", Shape::Leaf, " items editable "},
    Kind{"check", Shape::Leaf, " checked "},
    Kind{"radio", Shape::Leaf, " checked "},
    Kind{"editor", Shape::Leaf, " language "},
    Kind{"canvas", Shape::Leaf, " image "},
    Kind{"gauge", Shape::Leaf, " "},
    Kind{"outline", Shape::Leaf, " "},
    Kind{"separator", Shape::Leaf, " "},
    Kind{"spin", Shape::Leaf, " min max "},
    Kind{"table", Shape::Leaf, " columns "},
    Kind{"buttonbar", Shape::Leaf, " items "},
    Kind{"foreign", Shape::Leaf, " "},  // hosts a window of another toolkit
};
constexpr std::string_view kCommon = " text tip access stretch hidden disabled ";

// Gives nullptr for a kind that is not in the table; cell() reports that as a fault.
const Kind* findKind(std::string_view k) {
  for (const Kind& kind : kKinds)
    if (kind.name == k) return &kind;
  return nullptr;
}

// Signal connections outlive the builder: they hold the session and handles,
// so input reaching a destroyed window's widgets is dropped as stale.
void viewEvent(Session::Impl& s, Control v, EventCode code) {
  Event e;
  e.code = code;
  e.view = v;
  s.deliver(e);
}

// A pointer drag of a row inside a list: pressing a row and moving past the
// drag distance starts it (the row stays selected), releasing over a row
// selects that row and ends it. The list's handler moves the rows.
class RowDragFilter : public QObject {
 public:
  // The list is the filter's parent, so the filter goes when the list does and list_ cannot
  // dangle.
  RowDragFilter(QListWidget* l, std::function<void(EventCode)> report)
      : QObject(l), list_(l), report_(std::move(report)) {
    // Mouse events of an item view arrive at its viewport, not at the list widget itself.
    l->viewport()->installEventFilter(this);
  }

 protected:
  // Returning true keeps the event from the list. That happens only once a drag has begun, so
  // plain clicks still work as in any list.
  bool eventFilter(QObject*, QEvent* ev) override {
    switch (ev->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(ev);
        // Only a left press on a row arms a drag; (-1, -1) stands for no such press, which the
        // move case tests by x below 0.
        pressed_ = m->button() == Qt::LeftButton && list_->itemAt(m->position().toPoint()) ? m->position().toPoint()
                                                                                             : QPoint(-1, -1);
        dragging_ = false;
        return false;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(ev);
        // During a drag, moves are swallowed so that the list does not change its selection under
        // the pointer.
        if (dragging_ || pressed_.x() < 0 || !(m->buttons() & Qt::LeftButton)) return dragging_;
        // Manhattan length is the sum of both distances: a move from (10, 10) to (13, 14) counts
        // as 7.
        if ((m->position().toPoint() - pressed_).manhattanLength() < QApplication::startDragDistance()) return false;
        dragging_ = true;
        // The first short moves still went to the list and may have changed its selection, so the
        // pressed row is selected again. This comes before the report, so the handler finds the
        // dragged row as the current one.
        list_->setCurrentItem(list_->itemAt(pressed_), QItemSelectionModel::ClearAndSelect);
        report_(controls::kDragStarted);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        pressed_ = QPoint(-1, -1);
        // Without a drag, the release belongs to the click and the list must see it.
        if (!dragging_) return false;
        dragging_ = false;
        // Below the last row is the last row.
        QListWidgetItem* at = list_->itemAt(static_cast<QMouseEvent*>(ev)->position().toPoint());
        if (!at && list_->count() > 0) at = list_->item(list_->count() - 1);
        if (at) list_->setCurrentItem(at, QItemSelectionModel::ClearAndSelect);
        // The target row is already current here, so the handler can read from the list where the
        // row was dropped.
        report_(controls::kDragEnded);
        return true;
      }
      default: return false;
    }
  }

 private:
  QListWidget* list_;
  std::function<void(EventCode)> report_;
  QPoint pressed_{-1, -1};
  bool dragging_ = false;
};

// Shared by menu items and by buttons with an id, so a handler sees the same event from both.
void commandEvent(Session::Impl& s, Window w, std::uint16_t id) {
  Event e;
  e.code = EventCode::MenuCommand;
  e.window = w;
  e.word2 = id;
  s.deliver(e);
}

// Serves a single build: slot_, failed_ and buddies_ are not reset. It holds references to the
// file name and error, and pointers into the layout, so these must outlive it.
class Builder {
 public:
  Builder(Session::Impl& s, const std::string& file, prefs::LoadError& error)
      : s_(s), file_(file), error_(error) {}

  // Gives an empty handle after a fault. Of the menu property only its presence counts here, and
  // modal is accepted without being read.
  Window build(std::string_view name, const prefs::Node& layout, const prefs::Node& container) {
    if (layout.kind() == "wizard") return buildWizard(name, layout);
    for (const auto& [prop, value] : layout.properties())
      if (prop != "title" && prop != "menu" && prop != "modal")
        return fail(layout, "window property unknown: " + prop), Window{};
    // The unique_ptr owns the window until the end, so an early return deletes it with everything
    // parented to it.
    auto widget = std::make_unique<WindowWidget>(s_, 0);
    widget->setObjectName(q(name));
    if (const std::string* t = layout.text("title")) widget->setWindowTitle(plain(q(*t)));
    // The slot must exist before any cell is made: views are recorded under it, and signal
    // connections take the window's handle.
    slot_ = s_.allocate(true, widget.get(), 0, 0, std::string(name));
    widget->setSlot(slot_);
    // A layout with a menu property needs a QZPRFMENU child in its container, since the result of
    // the lookup is used directly.
    if (layout.text("menu") && !menuBar(*container.child("QZPRFMENU"), *widget)) return abandon();

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 4);
    widget->setCentralWidget(central);
    static constexpr std::array<std::string_view, 4> kBars{"", "bar1", "bar2", "bar3"};
    // Indexed by bar number. Index 0 stays empty, as 0 means "no bar" below.
    QWidget* parts[4] = {nullptr, nullptr, nullptr, nullptr};
    QWidget* root = nullptr;
    for (std::size_t i = 0; i < layout.childCount(); ++i) {
      const prefs::Node& c = layout.childAt(i);
      // A second "root" does not match here, falls through to the bar test and is refused there.
      if (c.kind() == "box" && c.name() == "root" && !root) {
        root = cell(c, 0);
        if (!root) return abandon();
        root->setParent(central);  // owned by the window even if a later part fails
        // cell() sets lastSlot_ again after its children, so this is the slot of the root box and
        // not of its last control.
        s_.entries[slot_].root = lastSlot_;
        continue;
      }
      int bar = 0;
      // A bar given twice leaves the number at 0 and is refused like an unknown part.
      for (int b = 1; b <= 3; ++b)
        if (c.kind() == "bar" && c.name() == kBars[b] && !parts[b]) bar = b;
      if (!bar) return fail(c, "a window holds one box \"root\" and bars bar1, bar2, bar3"), abandon();
      parts[bar] = barWidget(c);
      if (!parts[bar]) return abandon();
      parts[bar]->setParent(central);
      s_.entries[slot_].bars[bar] = lastSlot_;
    }
    if (!root) return fail(layout, "window has no box \"root\""), abandon();
    // Tool bar and auxiliary bar above the root, status bar below it.
    if (parts[1]) column->addWidget(parts[1]);
    if (parts[3]) column->addWidget(parts[3]);
    // The root alone has a stretch factor and takes the spare height; the order of parts in the
    // file does not matter.
    column->addWidget(root, 1);
    if (parts[2]) column->addWidget(parts[2]);
    // Comes after all parts, so a label may name a control that stands later in the file or in a
    // bar.
    if (!linkBuddies()) return abandon();
    widget.release();  // owned through the entry from here on
    return s_.windowHandle(slot_);
  }

  // A wizard: its pages stacked (one shown at a time) above the row of
  // navigation buttons, which wizard.cpp connects.
  Window buildWizard(std::string_view name, const prefs::Node& layout) {
    // Checked before a slot is allocated, so a plain return is enough here; later faults must go
    // through abandon().
    for (const auto& [prop, value] : layout.properties())
      if (prop != "title") return fail(layout, "wizard property unknown: " + prop), Window{};
    auto widget = std::make_unique<WindowWidget>(s_, 0);
    widget->setObjectName(q(name));
    if (const std::string* t = layout.text("title")) widget->setWindowTitle(plain(q(*t)));
    slot_ = s_.allocate(true, widget.get(), 0, 0, std::string(name));
    widget->setSlot(slot_);
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    widget->setCentralWidget(central);
    auto* stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("pages"));
    stack->setAccessibleName(QStringLiteral("Wizard Pages"));
    column->addWidget(stack, 1);
    for (std::size_t i = 0; i < layout.childCount(); ++i) {
      const prefs::Node& c = layout.childAt(i);
      if (c.kind() != "page") return fail(c, "a wizard holds pages only"), abandon();
      QWidget* page = cell(c, 0);
      if (!page) return abandon();
      stack->addWidget(page);
      // Pages are recorded in the order they are stacked, so index i means the same page in both.
      s_.entries[slot_].pages.push_back(lastSlot_);
    }
    if (s_.entries[slot_].pages.empty()) return fail(layout, "a wizard needs a page"), abandon();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // These buttons do not pass through cell(): they get no slot and no signal connection here,
    // and the object names are what identifies them.
    for (auto [id, label] : {std::pair{"back", "< &Back"}, {"next", "&Next >"}, {"finish", "&Finish"},
                             {"cancel", "Cancel"}, {"help", "&Help"}}) {
      auto* b = new QPushButton(QString::fromUtf8(label));
      b->setObjectName(QString::fromUtf8(id));
      b->setAccessibleName(plain(b->text()));
      row->addWidget(b);
    }
    column->addLayout(row);
    if (!linkBuddies()) return abandon();
    // One flag for each page, so it has to follow the loop that counts them.
    s_.entries[slot_].passOver.assign(s_.entries[slot_].pages.size(), false);
    widget.release();
    return s_.windowHandle(slot_);
  }

 private:
  Session::Impl& s_;
  const std::string& file_;
  prefs::LoadError& error_;
  // Slot of the window being built.
  std::uint32_t slot_ = 0;
  // Slot of the part finished last. Read it directly after cell() or barWidget(), since the next
  // cell overwrites it.
  std::uint32_t lastSlot_ = 0;
  // Set by the first fault, so that later ones do not replace its message.
  bool failed_ = false;
  std::vector<std::pair<const prefs::Node*, QLabel*>> buddies_;  // labels naming their control

  // A label's access key focuses the control it names, found once all cells exist.
  bool linkBuddies() {
    // A missing name is a fault. If several controls share the name, the one registered last is
    // taken, as the search does not stop at the first.
    for (auto [n, label] : buddies_) {
      QWidget* target = nullptr;
      for (std::uint32_t v : s_.entries[slot_].views)
        if (s_.entries[v].name == *n->text("buddy")) target = s_.entries[v].widget;
      if (!target) return fail(*n, "buddy names no control of the window: " + *n->text("buddy"));
      label->setBuddy(target);
    }
    return true;
  }

  // The result is false in each case, so callers can write "return fail(...)", or add a comma and
  // their own empty result.
  bool fail(const prefs::Node& n, std::string message) {
    if (!failed_) error_ = prefs::LoadError{file_, n.line(), std::move(message)};
    failed_ = true;
    return false;
  }

  Window abandon() {
    // The window widget itself is still owned by build().
    Entry& w = s_.entries[slot_];
    // Views are freed first because the list of them lives in the window's own entry.
    for (std::uint32_t v : w.views) s_.freeSlot(v);
    s_.freeSlot(slot_);
    return {};
  }

  // A parent of 0 marks a part placed directly in the window. Children registered later move
  // lastSlot_ on, so boxes and bars set it again when they are done.
  std::uint32_t registerView(QWidget* w, std::uint32_t parent, const std::string& name) {
    std::uint32_t v = s_.allocate(false, w, slot_, parent, name);
    s_.entries[slot_].views.push_back(v);
    lastSlot_ = v;
    return v;
  }

  bool checkProps(const prefs::Node& n, const Kind& k) {
    for (const auto& [prop, value] : n.properties()) {
      // The spaces make it a whole-word search: "id" is found in " default id " but not inside
      // "hidden".
      std::string key = " " + prop + " ";
      if (kCommon.find(key) == std::string_view::npos && k.extra.find(key) == std::string_view::npos)
        return fail(n, "property " + prop + " does not apply to a " + std::string(k.name));
    }
    return true;
  }

  // A missing property counts as 0. The result tells whether the value was valid, not whether it
  // was set; out is left alone after a fault.
  bool flag(const prefs::Node& n, std::string_view prop, bool& out) {
    const std::string* v = n.text(prop);
    if (!v) return out = false, true;
    if (*v != "0" && *v != "1") return fail(n, std::string(prop) + " must be 0 or 1");
    out = *v == "1";
    return true;
  }

  QWidget* barWidget(const prefs::Node& n) {
    // A bar takes no properties, so the first one found is already a fault.
    for (const auto& [prop, value] : n.properties())
      return fail(n, "property " + prop + " does not apply to a bar"), nullptr;
    auto* w = new QFrame;
    w->setObjectName(q(n.name()));
    w->setAccessibleName(q(n.name()));
    std::uint32_t v = registerView(w, 0, n.name());
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < n.childCount(); ++i) {
      QWidget* c = cell(n.childAt(i), v);
      // Cells added so far are children of w and are deleted with it; the failed cell has cleaned
      // up after itself.
      if (!c) return delete w, nullptr;
      row->addWidget(c, stretchOf(n.childAt(i)));
    }
    row->addStretch(1);
    // The cells have moved lastSlot_; build() expects the bar's own slot.
    lastSlot_ = v;
    return w;
  }

  // Call it after cell() has accepted the node: the range 0 to 100 is checked there, so the parse
  // result can be ignored here. Without the property the factor is 0.
  int stretchOf(const prefs::Node& n) {
    long s = 0;
    if (const std::string* t = n.text("stretch")) parseNumber(*t, s);
    return static_cast<int>(s);
  }

  // One cell of a box: a control or a nested box. Gives the widget (its
  // slot in lastSlot_) or nullptr after fail().
  QWidget* cell(const prefs::Node& n, std::uint32_t parent) {
    const Kind* k = findKind(n.kind());
    if (!k) return fail(n, "unknown control kind: " + n.kind()), nullptr;
    if (!checkProps(n, *k)) return nullptr;
    if (const std::string* st = n.text("stretch")) {
      long s;
      if (!parseNumber(*st, s) || s < 0 || s > 100) return fail(n, "stretch must be 0 to 100"), nullptr;
    }
    // The fault is reported at the first child, which is the line to correct.
    if (k->shape == Shape::Leaf && n.childCount())
      return fail(n.childAt(0), "a " + n.kind() + " holds no cells"), nullptr;
    QString text = n.text("text") ? q(*n.text("text")) : QString();
    QWidget* w = k->shape == Shape::Box ? boxWidget(n, text) : leaf(n, text);
    if (!w) return nullptr;
    w->setObjectName(q(n.name()));
    // The name comes from "access", else from the text without its marks, else from the node's
    // name, so "&Name:" is announced as "Name:".
    w->setAccessibleName(n.text("access") ? q(*n.text("access"))
                                           : !text.isEmpty() ? plain(text) : q(n.name()));
    if (const std::string* tip = n.text("tip")) w->setToolTip(q(*tip));
    bool hidden = false, disabled = false;
    if (!flag(n, "hidden", hidden) || !flag(n, "disabled", disabled)) return delete w, nullptr;
    // Only ever hides: setVisible(true) on a widget that has no parent yet would open it as a
    // window of its own.
    if (hidden) w->setVisible(false);
    w->setEnabled(!disabled);
    // Needed before the next two steps: the connections take the view's handle, and the cells of a
    // box name this slot as their parent.
    std::uint32_t v = registerView(w, parent, n.name());
    // By now leaf() has set the initial text and state, so these do not reach the handler as
    // changes.
    connectSignals(n, w, v);
    // The deleted widgets' slots remain in the window's view list until abandon() frees them.
    if (k->shape == Shape::Box && !fillBox(n, w, v)) return delete w, nullptr;
    lastSlot_ = v;
    return w;
  }

  QWidget* boxWidget(const prefs::Node& n, const QString& text) {
    // Without a direction, cells run from top to bottom.
    const std::string* dir = n.text("direction");
    if (dir && *dir != "row" && *dir != "column")
      return fail(n, "direction must be row or column"), nullptr;
    bool row = dir && *dir == "row";
    if (n.kind() == "splitter") return new QSplitter(row ? Qt::Horizontal : Qt::Vertical);
    if (n.kind() == "tabs") return new QTabWidget;
    if (n.kind() == "scroller") {
      auto* s = new QScrollArea;
      // Lets the inner cell grow with the view instead of staying at its preferred size.
      s->setWidgetResizable(true);
      return s;
    }
    QWidget* w = n.kind() == "group" ? new QGroupBox(text) : new QWidget;
    auto* l = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, w);
    // Nested boxes would otherwise add a margin at every level; a group keeps its own to stay
    // clear of the frame.
    if (n.kind() != "group") l->setContentsMargins(0, 0, 0, 0);
    return w;
  }

  // On a fault the caller deletes w, which takes the cells already added with it.
  bool fillBox(const prefs::Node& n, QWidget* w, std::uint32_t v) {
    for (std::size_t i = 0; i < n.childCount(); ++i) {
      const prefs::Node& c = n.childAt(i);
      if (n.kind() == "tabs" && c.kind() != "page") return fail(c, "tabs hold pages only");
      if (n.kind() != "tabs" && c.kind() == "page") return fail(c, "a page belongs in tabs");
      if (n.kind() == "scroller" && i > 0) return fail(c, "a scroller holds one cell");
      QWidget* cw = cell(c, v);
      if (!cw) return false;
      if (auto* t = qobject_cast<QTabWidget*>(w)) {
        // The text keeps its "&", from which the tab makes its access key.
        t->addTab(cw, c.text("text") ? q(*c.text("text")) : q(c.name()));
      } else if (auto* s = qobject_cast<QSplitter*>(w)) {
        s->addWidget(cw);
      } else if (auto* s = qobject_cast<QScrollArea*>(w)) {
        s->setWidget(cw);
      } else {
        // Box, group and page are the kinds left here, and boxWidget() gave each of them a
        // QBoxLayout, so the cast holds.
        static_cast<QBoxLayout*>(w->layout())->addWidget(cw, stretchOf(c));
      }
    }
    // If no cell asks for stretch, a stretch at the end takes the spare room and the cells stay
    // together at the start.
    if (n.kind() == "page" || n.kind() == "box" || n.kind() == "group") {
      if (auto* l = static_cast<QBoxLayout*>(w->layout()); l && n.childCount() && !hasStretch(n))
        l->addStretch(1);
    }
    return true;
  }

  // Presence counts, not the value: a cell with stretch 0 also keeps the end stretch away.
  static bool hasStretch(const prefs::Node& n) {
    for (std::size_t i = 0; i < n.childCount(); ++i)
      if (n.childAt(i).text("stretch")) return true;
    return false;
  }

  // "a|b" gives two items. A missing property gives an empty list, and "a||b" keeps the empty item
  // in the middle.
  static QStringList items(const prefs::Node& n, std::string_view prop = "items") {
    const std::string* t = n.text(prop);
    return t ? q(*t).split('|') : QStringList{};
  }

  QWidget* spin(const prefs::Node& n) {
    long lo = 0, hi = 99;
    const std::string* a = n.text("min");
    const std::string* b = n.text("max");
    // The defaults take part in the comparison: a min of 100 without a max is refused, because max
    // is then 99. The outer limits keep the casts to int exact.
    if ((a && !parseNumber(*a, lo)) || (b && !parseNumber(*b, hi)) || lo > hi || lo < -2147483647 ||
        hi > 2147483647)
      return fail(n, "min and max must be numbers with min <= max"), nullptr;
    auto* sp = new QSpinBox;
    sp->setRange(static_cast<int>(lo), static_cast<int>(hi));
    return sp;
  }

  // A row of buttons reporting their index; "&" marks access keys as usual.
  QWidget* buttonBar(const prefs::Node& n) {
    QStringList labels = items(n);
    // "Open||Save" is refused here, since the middle button would have no label.
    if (labels.isEmpty() || labels.contains(QString())) return fail(n, "a button bar needs items, none empty"), nullptr;
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    for (qsizetype i = 0; i < labels.size(); ++i) {
      auto* b = new QPushButton(labels[i]);
      // connectSignals() reads the index back from this name, so both places must change together.
      b->setObjectName(QStringLiteral("button%1").arg(i));
      b->setAccessibleName(plain(labels[i]));
      row->addWidget(b);
    }
    row->addStretch(1);
    return w;
  }

  // Makes the control with its initial state; nullptr means that fail() has been called. Each
  // early return deletes the widget first, as nothing owns it yet.
  QWidget* leaf(const prefs::Node& n, const QString& text) {
    const std::string& k = n.kind();
    bool on = false;
    if (k == "label") {
      auto* l = new QLabel(text);
      // The control may not exist yet, so the label is only noted for linkBuddies().
      if (n.text("buddy")) buddies_.emplace_back(&n, l);
      return l;
    }
    if (k == "button") {
      auto* b = new QPushButton(text);
      if (!flag(n, "default", on)) return delete b, nullptr;
      b->setDefault(on);
      return b;
    }
    if (k == "field") {
      auto* f = new QLineEdit(text);
      if (!flag(n, "password", on)) return delete f, nullptr;
      if (on) f->setEchoMode(QLineEdit::Password);
      if (!flag(n, "readonly", on)) return delete f, nullptr;
      f->setReadOnly(on);
      if (const std::string* len = n.text("length")) {
        long max = 0;
        if (!parseNumber(*len, max) || max < 1 || max > 32767)
          return delete f, fail(n, "length must be 1 to 32767"), nullptr;
        f->setMaxLength(static_cast<int>(max));
      }
      return f;
    }
    if (k == "text") {
      auto* t = new QPlainTextEdit(text);
      if (!flag(n, "readonly", on)) return delete t, nullptr;
      t->setReadOnly(on);
      return t;
    }
    if (k == "list") {
      auto* l = new QListWidget;
      l->addItems(items(n));
      if (!flag(n, "multi", on)) return delete l, nullptr;
      if (on) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
      if (!flag(n, "drag", on)) return delete l, nullptr;
      // Carries the setting to connectSignals(), which installs the drag filter.
      if (on) l->setProperty("qzDrag", true);
      return l;
    }
    if (k == "poplist") {
      auto* p = new QComboBox;
      p->addItems(items(n));
      if (!flag(n, "editable", on)) return delete p, nullptr;
      p->setEditable(on);
      return p;
    }
    if (k == "check" || k == "radio") {
      QAbstractButton* b = k == "check" ? static_cast<QAbstractButton*>(new QCheckBox(text))
                                        : new QRadioButton(text);
      if (!flag(n, "checked", on)) return delete b, nullptr;
      b->setChecked(on);
      return b;
    }
    if (k == "editor") {
      const std::string* lang = n.text("language");
      if (lang && *lang != "halvec" && *lang != "java")
        return fail(n, "language must be halvec or java"), nullptr;
      auto* e = new QsciScintilla;
      // Without a language the editor is set up as for halvec.
      editor::setUp(e, lang && *lang == "java");
      return e;
    }
    if (k == "spin") return spin(n);
    if (k == "table") {
      QStringList columns = items(n, "columns");
      // Starts without rows; the number of columns follows from the names given.
      auto* t = new QTableWidget(0, static_cast<int>(columns.size()));
      t->setHorizontalHeaderLabels(columns);
      t->setSelectionBehavior(QAbstractItemView::SelectRows);
      t->horizontalHeader()->setStretchLastSection(true);
      return t;
    }
    if (k == "buttonbar") return buttonBar(n);
    if (k == "gauge") return new QProgressBar;
    if (k == "foreign") return new ForeignView;
    if (k == "outline") return new QTreeView;
    if (k == "separator") {
      auto* f = new QFrame;
      f->setFrameShape(QFrame::HLine);
      return f;
    }
    // Only a canvas gets this far, as the other leaf kinds have returned above.
    if (const std::string* name = n.text("image")) {
      // A picture of the library's own, until a handler draws something else.
      QPixmap pm = image(*name);
      if (pm.isNull()) return fail(n, "no image named " + *name), nullptr;
      auto* l = new QLabel;
      l->setPixmap(pm);
      l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
      return l;
    }
    auto* c = new QFrame;  // canvas: drawn by its handler
    c->setFrameShape(QFrame::StyledPanel);
    c->setMinimumSize(40, 40);
    return c;
  }

  // User input on a control becomes the event its kind reports.
  void connectSignals(const prefs::Node& n, QWidget* w, std::uint32_t v) {
    // The lambdas below copy this pointer and the handles. They must not capture the builder,
    // which is gone before the first input arrives. Kinds without a branch here, such as labels
    // and gauges, report nothing.
    Session::Impl* s = &s_;
    Control h = s_.viewHandle(v);
    Window win = s_.windowHandle(slot_);
    auto on = [s, h](EventCode c) { return [s, h, c] { viewEvent(*s, h, c); }; };
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      // A button with an id above 0 acts like the menu command of that number; others report a
      // plain press. Ids should stay within 65535, as commandEvent() takes 16 bits.
      long cmd = 0;
      if (const std::string* id = n.text("id")) parseNumber(*id, cmd);
      if (cmd > 0)
        QObject::connect(b, &QPushButton::clicked,
                         [s, win, cmd] { commandEvent(*s, win, static_cast<std::uint16_t>(cmd)); });
      else
        QObject::connect(b, &QPushButton::clicked, on(EventCode::Button));
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
      // clicked comes from the user only; a state set by the program is not reported. The same
      // holds for textEdited on fields.
      QObject::connect(c, &QCheckBox::clicked, on(EventCode::CheckChanged));
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
      QObject::connect(r, &QRadioButton::clicked, on(EventCode::RadioChanged));
    } else if (auto* f = qobject_cast<QLineEdit*>(w)) {
      QObject::connect(f, &QLineEdit::textEdited, on(EventCode::FieldEdited));
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
      // Unlike fields, this also fires when the program changes the text.
      QObject::connect(t, &QPlainTextEdit::textChanged, on(EventCode::TextChanged));
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
      QObject::connect(l, &QListWidget::itemSelectionChanged, on(EventCode::ListSelection));
      QObject::connect(l, &QListWidget::itemActivated, on(EventCode::ListActivated));
      // The filter selects rows through the list, so a changed selection reaches the handler as
      // ListSelection before the drag event itself.
      if (l->property("qzDrag").toBool()) new RowDragFilter(l, [s, h](EventCode c) { viewEvent(*s, h, c); });
    } else if (auto* p = qobject_cast<QComboBox*>(w)) {
      QObject::connect(p, &QComboBox::activated, on(EventCode::PoplistSelection));
      // Read once at this point, so leaf() must have set the editable state before.
      if (p->isEditable())
        QObject::connect(p, &QComboBox::editTextChanged, on(EventCode::PoplistTyped));
    } else if (auto* e = qobject_cast<QsciScintilla*>(w)) {
      QObject::connect(e, &QsciScintilla::textChanged, on(EventCode::EditorChanged));
      // A margin click is a press at a point of the margin on that line, so
      // the handler finds the area and line by hit test as for any press.
      QObject::connect(e, &QsciScintilla::marginClicked, [s, h, e](int margin, int line0, Qt::KeyboardModifiers) {
        // Adds up the margins to the left and goes one pixel into the clicked one: with widths 40
        // and 16, a click in margin 1 gives x 41.
        int x = 1;
        for (int m = 0; m < margin; ++m) x += e->marginWidth(m);
        long pos = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line0));
        long y = e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos) + 1;
        Event ev;
        ev.code = EventCode::MousePressed;
        ev.view = h;
        // The viewport's offset turns the point into coordinates of the editor widget.
        ev.word2 = e->viewport()->x() + x;
        ev.word3 = e->viewport()->y() + static_cast<int>(y);
        s->deliver(ev);
      });
    } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
      QObject::connect(t, &QTableWidget::itemSelectionChanged, on(EventCode::TableSelection));
    } else if (auto* f = dynamic_cast<ForeignView*>(w)) {
      // The class has no Q_OBJECT macro, so it is found by dynamic_cast and reports through a
      // plain function instead of a signal.
      f->resized = [s, h](int width, int height) {
        Event e;
        e.code = EventCode::Resized;
        e.view = h;
        e.word2 = width;
        e.word3 = height;
        s->deliver(e);
      };
    } else if (n.kind() == "buttonbar") {
      // A button bar is a bare QWidget that no cast can tell apart, hence the test by kind; its
      // buttons have no slots and report through the bar's handle.
      const auto buttons = w->findChildren<QPushButton*>();
      for (QPushButton* b : buttons) {
        // Skips the six letters of "button": "button12" gives 12.
        std::int32_t index = b->objectName().mid(6).toInt();
        QObject::connect(b, &QPushButton::clicked, [s, h, index] {
          Event e;
          e.code = EventCode::ButtonBarButton;
          e.view = h;
          e.word2 = index;
          s->deliver(e);
        });
      }
    }
  }

  bool menuBar(const prefs::Node& menu, QMainWindow& w) {
    Session::Impl* s = &s_;
    Window win = s_.windowHandle(slot_);
    std::uint32_t slot = slot_;
    // The filler calls this for the menu's actions. Each is recorded under its id in the window's
    // entry, looked up by slot number at that moment instead of through a kept reference.
    MenuFiller filler(file_, error_, [s, win, slot](std::uint16_t id, QAction* a) {
      s->entries[slot].actions.emplace(id, a);
      QObject::connect(a, &QAction::triggered, [s, win, id] { commandEvent(*s, win, id); });
    });
    for (std::size_t i = 0; i < menu.childCount(); ++i) {
      const prefs::Node& c = menu.childAt(i);
      if (c.kind() != "submenu") return fail(c, "a menu bar holds submenus");
      // The filler has the same error object and has filled it, so only the flag is set here;
      // calling fail() would overwrite the message.
      if (!filler.submenu(c, *w.menuBar()->addMenu(q(c.text("text") ? *c.text("text") : c.name()))))
        return failed_ = true, false;
    }
    return true;
  }
};

}  // namespace

// On failure the handle is empty, error holds the first fault and no slot stays in use. On success
// the window is complete but not yet shown; that is left to the caller.
Window buildWindow(Session::Impl& s, std::string_view name, const prefs::Node& layout,
                   const prefs::Node& container, const std::string& file, prefs::LoadError& error) {
  return Builder(s, file, error).build(name, layout, container);
}

}  // namespace toolkit
