// The syntax palette.
#include "dialogs/qzusp.h"

#include <algorithm>
#include <span>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "navigator/qzoclasses.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "units/qzndecl.h"
#include "units/qzplustd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace dialogs {

namespace tc = toolkit::controls;
namespace te = toolkit::editor;

// Two pages of categories and items are built, one from constant message codes and one from the
// declarations of built-in package specifications, and an item's text can be put into the current
// source editor. Opening the window builds both pages once and fills their views. Events drive the
// rest: choosing a category refills the item list and shows its first text, choosing an item shows
// its text, and the button or an activated item inserts what the current page's text view holds.
// List selections are read afresh each time and used as indices into the stored pages.
const ModuleInfo SyntaxPalette::kInfo{"qzusp", 4, -1, SyntaxPalette::kClose, SyntaxPalette::kHelp, true, false};

namespace {

// The first page as constant data: category titles and {item name,
// template} pairs, in display order. Texts past qzusp 127 are numbered as
// qzusq; some templates serve two items.
struct Entry {
  // Codes only; the texts are looked up when the page is built.
  common::MsgCode name, text;
};
struct Row {
  common::MsgCode title;
  // Points at one of the static arrays below, so a row owns nothing.
  std::span<const Entry> items;
};
constexpr common::MsgCode P(int n) { return common::msgcode("qzusp", n); }
constexpr common::MsgCode Q(int n) { return common::msgcode("qzusq", n); }

// clang-format off
constexpr Entry kRow1[] = {{P(22), P(23)}, {P(24), P(25)}, {P(26), P(27)}, {P(28), P(29)}};
constexpr Entry kRow2[] = {{P(30), P(31)}, {P(32), P(33)}};
constexpr Entry kRow3[] = {{P(34), P(35)}, {P(36), P(37)}, {P(38), P(39)}, {P(40), P(41)}, {P(42), P(43)}, {P(44), P(45)}, {P(46), P(47)}, {P(48), P(49)}, {P(50), P(51)}};
constexpr Entry kRow4[] = {{P(52), P(53)}, {P(54), P(55)}, {P(56), P(57)}, {P(58), P(59)}, {P(60), P(61)}, {P(62), P(63)}, {P(64), P(65)}, {P(66), P(67)}, {P(68), P(69)}, {P(70), P(71)}, {P(72), P(73)}, {P(74), P(75)}, {P(76), P(77)}, {P(78), P(79)}};
// P(118) stands before P(116) on purpose of display: syntaxPage keeps the order written here and
// does not sort.
constexpr Entry kRow5[] = {{P(80), P(81)}, {P(82), P(83)}, {P(84), P(85)}, {P(86), P(87)}, {P(88), P(89)}, {P(90), P(91)}, {P(92), P(93)}, {P(94), P(95)}, {P(96), P(97)}, {P(98), P(99)}, {P(100), P(101)}, {P(102), P(103)}, {P(104), P(105)}, {P(106), P(107)}, {P(108), P(109)}, {P(110), P(111)}, {P(112), P(113)}, {P(114), P(115)}, {P(118), P(119)}, {P(116), P(117)}, {P(120), P(121)}, {P(122), P(123)}, {P(124), P(125)}, {P(126), P(127)}};
constexpr Entry kRow6[] = {{Q(1), Q(2)}, {Q(3), Q(4)}, {Q(5), Q(6)}, {Q(7), Q(8)}, {Q(9), Q(10)}, {Q(11), Q(10)}};
constexpr Entry kRow7[] = {{Q(12), Q(13)}, {Q(14), Q(15)}, {Q(16), Q(17)}, {Q(18), Q(19)}, {Q(20), Q(21)}};
constexpr Entry kRow8[] = {{Q(22), Q(23)}, {Q(24), Q(25)}, {Q(26), Q(27)}, {Q(28), Q(29)}, {Q(30), Q(31)}, {Q(32), Q(33)}};
constexpr Entry kRow9[] = {{Q(112), Q(113)}, {Q(114), Q(115)}, {Q(116), Q(117)}};
constexpr Entry kRow10[] = {{Q(34), Q(35)}, {Q(36), Q(37)}};
constexpr Entry kRow11[] = {{Q(38), Q(39)}, {Q(40), Q(41)}, {Q(42), Q(43)}};
constexpr Entry kRow12[] = {{Q(44), Q(45)}, {Q(46), Q(47)}, {Q(48), Q(49)}, {Q(50), Q(51)}, {Q(52), Q(53)}};
constexpr Entry kRow13[] = {{Q(54), Q(55)}, {Q(56), Q(57)}};
constexpr Entry kRow14[] = {{Q(58), Q(59)}, {Q(60), Q(61)}, {Q(62), Q(63)}};
constexpr Entry kRow15[] = {{Q(64), Q(65)}, {Q(66), Q(67)}, {Q(68), Q(69)}, {Q(70), Q(71)}};
constexpr Entry kRow16[] = {{Q(72), Q(73)}, {Q(74), Q(75)}, {Q(76), Q(77)}, {Q(78), Q(79)}, {Q(80), Q(81)}, {Q(82), Q(83)}, {Q(84), Q(85)}, {Q(86), Q(87)}};
constexpr Entry kRow17[] = {{Q(88), Q(89)}, {Q(90), Q(91)}, {Q(92), Q(93)}, {Q(94), Q(95)}, {Q(96), Q(97)}};
// Only the names are new: the templates belong to kRow4, kRow11 and kRow14, so a change to one of
// those texts shows in both places.
constexpr Entry kRow18[] = {{Q(98), P(71)}, {Q(99), Q(41)}, {Q(100), Q(61)}};
constexpr Entry kRow19[] = {{Q(101), Q(102)}, {Q(103), Q(104)}, {Q(105), P(73)}, {Q(106), Q(43)}, {Q(107), Q(63)}, {Q(108), Q(109)}, {Q(110), Q(111)}};
// The free function syntaxPage means this table by the name; inside the members of SyntaxPalette
// the same name is the class's own page index.
constexpr Row kSyntax[] = {
    {P(2), kRow1},
    {P(3), kRow2},
    {P(4), kRow3},
    {P(5), kRow4},
    {P(6), kRow5},
    {P(7), kRow6},
    {P(8), kRow7},
    {P(9), kRow8},
    {P(10), kRow9},
    {P(11), kRow10},
    {P(12), kRow11},
    {P(13), kRow12},
    {P(15), kRow13},
    {P(16), kRow14},
    {P(17), kRow15},
    {P(18), kRow16},
    {P(19), kRow17},
    {P(20), kRow18},
    {P(21), kRow19},
};
// clang-format on

common::MsgCode lookUp(ui::UiContext& ui, common::MsgCode code, std::string& out) {
  return qz::qzpstfind(ui.env(), ui.cx(), 0, code, out);
}

// Subprograms of these packages are listed without the package name in front.
bool isUnprefixed(std::string_view package) { return package == "STANDARD" || package == "X$STANDARD"; }

// Code points in a UTF-8 text.
int characters(std::string_view text) {
  // Continuation bytes have the top bits 10 and are skipped. A two-byte character such as C3 A9
  // counts once: C3 masks to C0, A9 masks to 80.
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

// A failed lookup returns at once with the page partly filled, so callers must not use the page
// after an error.
common::MsgCode syntaxPage(ui::UiContext& ui, PalettePage& out) {
  out.clear();
  for (const Row& row : kSyntax) {
    // The reference stays valid because the page does not grow again until this category is
    // complete.
    PaletteCategory& c = out.emplace_back();
    if (common::MsgCode rc = lookUp(ui, row.title, c.title)) return rc;
    for (const Entry& e : row.items) {
      PaletteItem& item = c.items.emplace_back();
      if (common::MsgCode rc = lookUp(ui, e.name, item.name)) return rc;
      if (common::MsgCode rc = lookUp(ui, e.text, item.template_)) return rc;
    }
  }
  return 0;
}

// Each shown built-in package specification gets its own category, except the standard extensions,
// whose subprograms are gathered into one common category. Without a root namespace the page stays
// empty and the result is 0.
common::MsgCode builtinsPage(ui::UiContext& ui, PalettePage& out) {
  out.clear();
  common::Env& env = ui.env();
  qz::qzpcx& cx = ui.cx();
  PaletteCategory standard;
  if (common::MsgCode rc = lookUp(ui, common::msgcode("qzoex", 1), standard.title)) return rc;
  if (qz::qzpns* ns = cx.rootNamespace) {
    const qz::QznPrefixRule prefixes = qz::qznsessionprefixes(cx);
    for (std::size_t i = 0; i < ns->units.count(); ++i) {
      qz::qzppu* u = ns->units.at(i);
      if (!u || !u->is(qz::kQzppuBuiltin) || u->kind != qz::kQzppuPackageSpec) continue;
      const std::optional<std::string> name = qz::qzppugname(env, cx, *u);
      if (!name) return env.errors().last();
      if (!nav::qzobsshown(*name)) continue;
      const std::optional<std::string> source = qz::qzppugsource(env, *u);
      if (!source) return env.errors().last();
      // The sort that follows is stable, so overloads of one name keep the order they have in this
      // list.
      auto subprograms = qz::qznsubprograms(env, *source, prefixes);
      if (!subprograms) return env.errors().last();
      // Every overload, in name order.
      std::stable_sort(subprograms->begin(), subprograms->end(),
                       [](const qz::QznSubprogram& a, const qz::QznSubprogram& b) { return a.name < b.name; });
      const bool extension = qz::qzpluisstdextension(cx, *u);
      // Chosen anew for each package: a pointer into the page would not survive the next
      // emplace_back.
      PaletteCategory* into = &standard;
      std::string prefix;
      if (!extension) {
        into = &out.emplace_back();
        into->title = *name;
        // A package PKG gives items that begin with "PKG."; STANDARD and the extensions give the
        // bare declaration.
        if (!isUnprefixed(*name)) prefix = *name + ".";
      }
      for (const qz::QznSubprogram& s : *subprograms)
        into->items.push_back({s.name, prefix + std::string(qz::qznlisted(s.declaration))});
    }
  }
  // Left out when no extension added anything. It is sorted again because its items come from
  // several packages, each sorted only by itself.
  if (!standard.items.empty()) {
    std::stable_sort(standard.items.begin(), standard.items.end(),
                     [](const PaletteItem& a, const PaletteItem& b) { return a.name < b.name; });
    // Put in front after the loop, when no pointer into the page is in use any more.
    out.insert(out.begin(), std::move(standard));
  }
  return 0;
}

// Without a line break the column moves on: {3, 4} and "abc" give {3, 7}. With one, the column
// restarts after the last break: {3, 4} and "ab\ncd" give {4, 2}. Columns count code points, not
// bytes.
te::Position afterInsert(te::Position at, std::string_view text) {
  const std::size_t last = text.rfind('\n');
  if (last == std::string_view::npos) return {at.line, at.column + characters(text)};
  const int breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return {at.line + breaks, characters(text.substr(last + 1))};
}

// Reuses a window already loaded, and gives null when loading, building or showing fails.
SyntaxPalette* SyntaxPalette::open(ui::UiContext& ui, const Descriptor& d) {
  auto* p = findModule<SyntaxPalette>(ui);
  if (!p) p = static_cast<SyntaxPalette*>(load(ui, kInfo.name, &make<SyntaxPalette>, &d));
  if (!p) return nullptr;
  if (!p->built_ && p->build()) return nullptr;
  return p->show() ? nullptr : p;
}

common::MsgCode SyntaxPalette::build() {
  // Both pages are made in locals first, so a failure stores nothing and leaves built_ false; the
  // next open tries again.
  PalettePage syntax, builtins;
  if (common::MsgCode rc = syntaxPage(owner(), syntax)) return rc;
  if (common::MsgCode rc = builtinsPage(owner(), builtins)) return rc;
  pages_[kSyntax] = std::move(syntax);
  pages_[kBuiltins] = std::move(builtins);
  built_ = true;
  // A page whose views are missing stays empty; the window still opens.
  fill(kSyntax);
  fill(kBuiltins);
  return 0;
}

// Called once for each page, after the page's data is in pages_, from which the titles are read.
void SyntaxPalette::fill(int index) {
  const toolkit::Control page = session().tabPage(control(kTabs), index);
  PageViews v;
  if (page) {
    v.categories = session().findView(page, "cat_poplist");
    v.items = session().findView(page, "item_listbox");
    v.text = session().findView(page, "desc_scrollbox");
  }
  if (!v.categories || !v.items || !v.text || !te::isEditor(session(), v.text)) {
    fail(3);
    return;
  }
  // Stored only when all three views were found, so the other methods can test a single one to
  // know whether the page is usable.
  views_[index] = v;
  te::Attributes a;
  // Read-only for the user; showText still sets the text from here.
  a.mask = te::Editable;
  a.editable = false;
  if (status(te::set(session(), v.text, a))) return;
  std::vector<std::string> titles;
  for (const PaletteCategory& c : pages_[index]) titles.push_back(c.title);
  if (status(tc::setItems(session(), v.categories, titles))) return;
  const int first[] = {0};
  if (!titles.empty()) status(tc::setSelected(session(), v.categories, first));
  // Called directly, so that the item list and text are filled without waiting for a selection
  // event.
  chooseCategory(index);
}

int SyntaxPalette::currentPage() const {
  int tab = 0;
  // An unreadable or unknown tab counts as the syntax page, which keeps the result a valid index
  // into views_.
  if (tc::currentTab(session(), control(kTabs), tab) != toolkit::Status::Ok || tab < 0 || tab > 1) return kSyntax;
  return tab;
}

void SyntaxPalette::chooseCategory(int index) {
  const PageViews& v = views_[index];
  if (!v.items) return;
  std::vector<int> rows;
  tc::selected(session(), v.categories, rows);
  const PalettePage& page = pages_[index];
  // No selection, or a row outside the page, gives null; the item list and the text are then
  // emptied.
  const PaletteCategory* c =
      !rows.empty() && rows[0] >= 0 && static_cast<std::size_t>(rows[0]) < page.size() ? &page[rows[0]] : nullptr;
  std::vector<std::string> names;
  if (c)
    for (const PaletteItem& i : c->items) names.push_back(i.name);
  if (status(tc::setItems(session(), v.items, names))) return;
  if (!names.empty()) {
    const int first[] = {0};
    status(tc::setSelected(session(), v.items, first));
  }
  showText(index, c && !c->items.empty() ? std::string_view(c->items[0].template_) : std::string_view());
}

// An item's row counts within its category, so both selections are needed. If either is missing or
// out of range, the text shown stays as it is.
void SyntaxPalette::chooseItem(int index) {
  const PageViews& v = views_[index];
  std::vector<int> categories, items;
  if (tc::selected(session(), v.categories, categories) != toolkit::Status::Ok || categories.empty()) return;
  if (tc::selected(session(), v.items, items) != toolkit::Status::Ok || items.empty()) return;
  const PalettePage& page = pages_[index];
  if (categories[0] < 0 || static_cast<std::size_t>(categories[0]) >= page.size()) return;
  const PaletteCategory& c = page[categories[0]];
  if (items[0] < 0 || static_cast<std::size_t>(items[0]) >= c.items.size()) return;
  showText(index, c.items[items[0]].template_);
}

void SyntaxPalette::showText(int index, std::string_view text) {
  te::Attributes a;
  a.mask = te::Text;
  a.text = std::string(text);
  const toolkit::Status st = te::set(session(), views_[index].text, a);
  // FollowUp is not passed on to status(); any other result is.
  if (st != toolkit::Status::FollowUp) status(st);
}

// Empty when there is no current source view, when it is not an editor, or when it is read-only.
// The button's state and insert both rely on this one test.
toolkit::Control SyntaxPalette::editableEditor() const {
  const toolkit::Control e = owner().currentSourceView;
  if (!e || !te::isEditor(session(), e)) return {};
  te::Attributes a;
  a.mask = te::Editable;
  if (te::get(session(), e, a) != toolkit::Status::Ok || !a.editable) return {};
  return e;
}

void SyntaxPalette::insert() {
  const toolkit::Control editor = editableEditor();
  const int index = currentPage();
  // Tested here as well as for the button, because activating an item in the list leads here
  // without it.
  if (!editor || !views_[index].text) return;
  te::Attributes ed;
  ed.mask = te::Caret | te::Selection;
  if (status(te::get(session(), editor, ed))) return;
  te::Attributes box;
  box.mask = te::Text;
  // The text comes from the view, not from pages_, so what is inserted is what the user sees.
  if (status(te::get(session(), views_[index].text, box))) return;
  // The start of a selection made backwards lies after its end.
  te::Position from = ed.caret, to = ed.caret;
  const auto before = [](te::Position a, te::Position b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
  };
  // Without a selection both ends stay at the caret, and the replacement is a plain insertion. A
  // selection from {5, 2} back to {3, 0} is turned round to run from {3, 0} to {5, 2}.
  if (ed.selectionStart != ed.selectionEnd) {
    from = before(ed.selectionStart, ed.selectionEnd) ? ed.selectionStart : ed.selectionEnd;
    to = before(ed.selectionStart, ed.selectionEnd) ? ed.selectionEnd : ed.selectionStart;
  }
  if (status(te::replace(session(), editor, from, to, box.text))) return;
  te::Attributes after;
  after.mask = te::Caret | te::Selection;
  // Counted from the start of the replaced range, where the new text begins; the old caret may
  // have stood at its end.
  after.caret = afterInsert(from, box.text);
  after.selectionStart = after.selectionEnd = after.caret;
  if (status(te::set(session(), editor, after))) return;
  status(te::replaceDone(session(), editor));
}

void SyntaxPalette::button(int index) {
  if (index == kInsert) insert();
}

void SyntaxPalette::other(toolkit::Event& e) {
  using toolkit::EventCode;
  switch (e.code) {
    case EventCode::Activated:
      // Checked at each activation, since the current source view may have changed while another
      // window was active.
      if (toolkit::Control b = control(kInsert)) session().setSensitive(b, static_cast<bool>(editableEditor()));
      return;
    case EventCode::Deactivated:
      if (toolkit::Control b = control(kInsert)) session().setSensitive(b, false);
      return;
    default:
      break;
  }
  for (int index : {kSyntax, kBuiltins}) {
    const PageViews& v = views_[index];
    // An event without a view would equal the empty handles of a page that was not filled, so it
    // is dropped before the comparisons.
    if (!e.view) return;
    if (e.code == EventCode::PoplistSelection && e.view == v.categories) chooseCategory(index);
    else if (e.code == EventCode::ListSelection && e.view == v.items) chooseItem(index);
    else if (e.code == EventCode::ListActivated && e.view == v.items) insert();
  }
}

}  // namespace dialogs
