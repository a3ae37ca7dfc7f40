// The object navigator's tree in one outline view: the outline, its root and the editors its nodes open.
#include "navigator/qzonav.h"

#include <cctype>

#include "common/env.h"
#include "navigator/qzoclasses.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzupw.h"
#include "units/qzppu.h"

namespace nav {

// On a fault the constructor returns early with root_ empty, which makes ok() false.
Navigator::Navigator(ui::UiContext& ui, toolkit::Control view, std::vector<std::string> extraIcons)
    : ui_(ui), extraIcons_(std::move(extraIcons)) {
  toolkit::Status st = toolkit::Status::Ok;
  outline_ = outline::Outline::create(ui.session(), view, st);
  if (!outline_) {
    ui.pushStatus(st);
    return;
  }
  // Set before the root is created, because outline() dereferences raw_ and node code calls it.
  raw_ = outline_.get();
  outline_->setOption(outline::kOptionDragDrop, true);
  outline_->setOption(outline::kOptionLabelEdit, true);
  root_ = qzocxcreate(*this, {}, outline::Relation::FirstChild);
  if (root_) outline_->setRoot(root_);
}

Navigator::~Navigator() {
  // Nodes go before the editors they may name.
  closing_ = true;
  // reset() clears outline_ before it destroys the outline, so code that runs while nodes go must
  // reach it through raw_.
  outline_.reset();
}

// Looks for an editor already showing the unit, then reuses the last of this navigator's own
// editors, or makes one if there is none or newEditor asks for it. Null means that no editor could
// be loaded or that the unit did not open.
ui::ProgramUnitEditor* Navigator::openEditor(qz::qzppu& unit, bool newEditor) {
  // The editor that shows the unit already, whoever opened it, is raised:
  // a unit has one edit copy at a time.
  for (ui::ProgramUnitEditor* e : ui_.programUnitEditors)
    if (e->loaded() && e->copy() && e->original() == qz::qzppuzero(&unit)) {
      e->show();
      return e;
    }
  if (newEditor || editors_.empty()) {
    auto e = std::make_unique<ui::ProgramUnitEditor>(ui_);
    // An editor that failed to load is dropped here and never enters editors_.
    if (!e->loaded()) return nullptr;
    editors_.push_back(std::move(e));
  }
  ui::ProgramUnitEditor* e = editors_.back().get();
  e->open(unit);
  // Whether the opening worked is read from the edit copy. An editor without one stays in editors_
  // and can be reused.
  return e->copy() ? e : nullptr;
}

// Searches from the newest editor back, passing over those that hold no copy.
ui::ProgramUnitEditor* Navigator::currentEditor() const {
  for (auto it = editors_.rbegin(); it != editors_.rend(); ++it)
    if ((*it)->copy()) return it->get();
  return nullptr;
}

toolkit::Control Navigator::currentSourceView() const {
  if (ui_.currentSourceView) return ui_.currentSourceView;
  ui::ProgramUnitEditor* e = currentEditor();
  return e ? e->editorView() : toolkit::Control{};
}

// The selection is fetched first because its bounds say what to replace. Without a view, or when
// the fetch fails, the result is false and no status is pushed; a failed replacement does push
// one.
bool Navigator::pasteIntoEditor(std::string_view text) {
  const toolkit::Control view = currentSourceView();
  if (!view) return false;
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Selection;
  toolkit::Session& s = ui_.session();
  if (toolkit::editor::get(s, view, a) != toolkit::Status::Ok) return false;
  toolkit::Status st = toolkit::editor::replace(s, view, a.selectionStart, a.selectionEnd, text);
  // Finishes the replacement, and is called only after a successful replace.
  if (st == toolkit::Status::Ok) st = toolkit::editor::replaceDone(s, view);
  if (st != toolkit::Status::Ok) {
    ui_.pushStatus(st);
    return false;
  }
  return true;
}

namespace {

// Menu ids that name outline commands by another id.
constexpr std::uint16_t kEdit = 0x6429, kCompile = 0x6424, kOpen = 0x6411, kCompileAll = 0x6412;

}  // namespace

bool Navigator::isCommand(std::uint16_t id) {
  return id == kEdit || id == kCompile || (id >= outline::kFirstCommand && id <= outline::kLastCommand);
}

bool Navigator::command(std::uint16_t id) {
  if (!isCommand(id) || !outline_) return false;
  if (id == kEdit) id = kOpen;
  else if (id == kCompile) id = kCompileAll;
  outline_->command(id);
  // True says that the id was passed on; what the outline made of it is not checked.
  return true;
}

namespace {

// A name part as the tree shows it: upper case unless quoted.
std::string part(std::string_view p) {
  // "Abc" in quotes gives Abc, while emp without them gives EMP. The length test keeps a lone
  // quote from counting as both ends.
  if (p.size() >= 2 && p.front() == '"' && p.back() == '"') return std::string(p.substr(1, p.size() - 2));
  std::string out(p);
  // toupper is defined only for unsigned char values and EOF, hence the cast for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// The leading slash is tested before the dot, so a dot inside a /LIB/UNIT name does not turn it
// into an owner's unit.
outline::Node Navigator::find(std::string_view name) {
  outline::Outline& o = *outline_;
  // Children may not exist until a node is opened, so the database path expands each level before
  // searching it.
  auto expand = [&](outline::Node n) {
    outline::NodeEventRecord e;
    e.code = outline::NodeEvent::Expand;
    e.node = n;
    o.send(n, e);
  };
  // The child whose label (or, for a unit, the name before its kind) is
  // the text.
  auto child = [&](outline::Node parent, std::string_view text) -> outline::Node {
    for (outline::Node c = o.next(parent, outline::Relation::FirstChild); c; c = o.next(c, outline::Relation::After)) {
      outline::NodeDisplay d;
      if (o.nodeDisplay(c, d) != outline::Status::Ok) continue;
      const std::string label = d.heading ? o.nodeClass(o.classOf(c))->title : d.label;
      // The added blank makes EMP match a label where a kind follows the name, but not EMPLOYEE.
      // The first match in child order wins.
      if (label == text || label.rfind(std::string(text) + " ", 0) == 0) return c;
    }
    return {};
  };
  auto heading = [&](outline::Node parent, std::string_view cls) -> outline::Node {
    for (outline::Node c = o.next(parent, outline::Relation::FirstChild); c; c = o.next(c, outline::Relation::After))
      if (className(o, c) == cls) return c;
    return {};
  };
  outline::Node found;
  const std::size_t dot = name.find('.');
  if (!name.empty() && name.front() == '/') {
    // /LIB/UNIT: the opened library of that name, then its units.
    const std::size_t slash = name.rfind('/');
    outline::Node at = heading(root_, "qzols");
    // For /LIB/UNIT the last slash is at 4 and the path is the 3 characters LIB. For /UNIT it is
    // at 0, the path is empty and the root's own units are searched.
    std::string_view path = name.substr(1, slash > 0 ? slash - 1 : 0);
    if (at && !path.empty()) {
      at = child(at, part(path));
      if (at) at = heading(at, "qzops");
    } else {
      at = heading(root_, "qzops");
    }
    if (at) found = child(at, part(name.substr(slash + 1)));
  } else if (dot != std::string_view::npos) {
    outline::Node db = heading(root_, "qzodb");
    if (db) expand(db);
    // The name splits at its first dot: A.B.C looks for B.C below owner A.
    outline::Node owner = db ? child(db, part(name.substr(0, dot))) : outline::Node{};
    if (owner) expand(owner);
    outline::Node stored = owner ? heading(owner, "qzoss") : outline::Node{};
    if (stored) expand(stored);
    if (stored) found = child(stored, part(name.substr(dot + 1)));
  } else if (outline::Node units = heading(root_, "qzops")) {
    found = child(units, part(name));
  }
  if (found) {
    o.showNode(found);
    o.select(found, true, true);
  }
  // Empty when a step on the path failed; the selection is then left alone, though nodes expanded
  // on the way stay open.
  return found;
}

}  // namespace nav
