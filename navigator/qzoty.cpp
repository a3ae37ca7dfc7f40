// Object types in the navigator: a type node's Attributes and Methods
// headings (or a collection's element attributes), attribute nodes that open
// into the object type of their datatype, method nodes with their
// declarations, and what a type node does: open its specification or body
// in the stored-unit editor, drop it, make a new one with the wizard. Also
// the icon a column or attribute shows for its datatype.
#include <array>
#include <utility>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzptd.h"
#include "dbobjects/qzptymsrc.h"
#include "dialogs/qzutw.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "prefs/resource.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzuswops.h"

namespace nav {

namespace {

using E = outline::NodeEvent;
constexpr std::uint32_t kTypeSpec = 0x400, kTypeBody = 0x800;
// Type kinds of the model.
constexpr int kObject = 3, kVarray = 4, kNested = 8;

bool operator==(const TypeKey& a, const TypeKey& b) { return a.owner == b.owner && a.name == b.name; }

qz::qzpow* ownerNamed(Navigator& nav, const std::string& name) {
  qz::qzpdb* db = nav.ui().cx().databaseNode.get();
  return db ? qz::qzpowifind(*db, name) : nullptr;
}

// The type's record, its owner's type list read first when it is not.
qz::qzpso* typeOf(Navigator& nav, const TypeKey& k, qz::qzpow*& owner) {
  owner = ownerNamed(nav, k.owner);
  if (!owner || qz::qzpowysync(nav.ui().env(), *owner)) return nullptr;
  return qz::qzptyifind(*owner, k.name);
}

// The stored unit of the type's specification or body, when there is one.
bool storedPart(Navigator& nav, const TypeKey& k, std::uint32_t kind) {
  qz::qzpow* owner = ownerNamed(nav, k.owner);
  common::ErrorFrame quiet(nav.ui().env().errors());
  return owner && qz::qzpowssync(nav.ui().env(), *owner) == 0 && qz::qzpsoifind(*owner, k.name, kind);
}

struct HeadingData : NodeData {
  TypeKey type;
};

struct AttributeData : NodeData {
  TypeKey of;                   // the type the attribute belongs to
  std::optional<TypeKey> into;  // the object type it opens into
  bool heldBack = false;        // an expansion was held back once
};

ClassProcs leafWithIcon() {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    out.label = r.label;
    out.icon = r.icon;
    fill(out, std::make_shared<NodeData>(), false, 0);
    return true;
  };
  return procs;
}

// Whether the type already stands on the path above the node: an Attributes
// heading of it, or an attribute that belongs to it. The walk stops at the
// first node of another class (a column, a type node of the list).
bool onPath(Navigator& nav, Node n, const TypeKey& type) {
  outline::Outline& o = nav.outline();
  for (Node p = o.parent(n); p; p = o.parent(p)) {
    if (auto* h = dataOf<HeadingData>(o, p); h && className(o, p) == "qzoah") {
      if (h->type == type) return true;
    } else if (auto* a = dataOf<AttributeData>(o, p)) {
      if (a->of == type) return true;
    } else {
      return false;
    }
  }
  return false;
}

bool selected(outline::Outline& o, Node n) {
  for (Node s : o.selection())
    if (s == n) return true;
  return false;
}

ClassProcs attributeProcs() {
  ClassProcs procs;
  procs.display = typeLeafDisplay<AttributeData>;
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<AttributeData>(nav.outline(), e.node);
    if (!d || !d->into) return;
    // A recursive type (an attribute of its own type, or a cycle through
    // others) would open without end under an expand-all walk, which
    // reaches nodes that are not selected. Such a node is held back once
    // when its type repeats on the path; the user's own expansion of it (it
    // is selected, or it was held back before) opens it.
    if ((e.code == E::Expand || e.code == E::ExpandAll) && d->notBuilt && !d->heldBack &&
        !selected(nav.outline(), e.node) && onPath(nav, e.node, *d->into)) {
      d->heldBack = true;
      return;
    }
    lazyChildren(nav, e, *d, [d] { qzotyacreate(*d->nav, d->node, *d->into); }, false);
  };
  return procs;
}

void methods(Navigator& nav, Node parent, const TypeKey& k) {
  qz::qzpow* owner = nullptr;
  qz::qzpso* t = typeOf(nav, k, owner);
  common::Env& env = nav.ui().env();
  if (!t || qz::qzptyattrs(env, *owner, *t, qz::kQzptyMethods)) return;
  // Parameters and results as the specification declares them; without
  // its text a method shows its name alone.
  std::vector<qz::qzptm> declared = t->methods;
  {
    common::ErrorFrame quiet(env.errors());
    if (qz::qzpsoattrs(env, *owner, *t, qz::kQzpsoSource) == 0) {
      std::string text;
      for (const std::string& line : t->source) text += line + "\n";
      qz::qzptymfromsource(text, declared);
    }
  }
  for (const qz::qzptm& m : declared) {
    Request r;
    r.label = qz::qzptmdecltext(m);
    r.icon = 26;
    createNode(nav, "qzotm", leafWithIcon(), r, parent, Relation::LastChild);
  }
}

ClassProcs headingProcs(bool attributes) {
  ClassProcs procs;
  procs.display = lazyHeadingDisplay<HeadingData>;
  procs.event = [attributes](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<HeadingData>(nav.outline(), e.node);
    if (!d) return;
    lazyChildren(nav, e, *d, [d, attributes] {
      if (attributes) qzotyacreate(*d->nav, d->node, d->type);
      else methods(*d->nav, d->node, d->type);
    }, false);
  };
  return procs;
}

void heading(Navigator& nav, Node parent, const TypeKey& k, bool attributes) {
  auto d = std::make_shared<HeadingData>();
  d->type = k;
  Request r;
  r.object = &d;
  createNode(nav, attributes ? "qzoah" : "qzomh", headingProcs(attributes), r, parent, Relation::LastChild);
}

// The datatype as the dictionary would name it in full: the dictionary
// leaves the owner out for a type of the schema itself and may write a
// reference's word into the name ("REF CELL"). An unqualified name is the
// schema's own, as SQL resolves it; a built-in name then names no type.
qz::qzptd inSchema(qz::qzptd t, std::string_view schema) {
  constexpr std::string_view kRef = "REF ";
  if (t.modifier.empty() && t.name.starts_with(kRef)) {
    t.modifier = "REF";
    t.name.erase(0, kRef.size());
  }
  if (t.owner.empty()) t.owner = schema;
  return t;
}

// The type's element datatype when it is a collection.
const qz::qzptd* elementOf(const qz::qzpso& t) {
  return (t.typeKind == kVarray || t.typeKind == kNested) && t.element ? &*t.element : nullptr;
}

}  // namespace

int qzotyreticonid(std::string_view name) {
  struct Row {
    std::string_view name;
    int icon;
  };
  static constexpr std::array<Row, 20> kRows{{
      {"VARCHAR2", 27}, {"NUMBER", 29}, {"DATE", 31}, {"RAW", 30}, {"CHAR", 27},
      {"NCHAR", 27}, {"NVARCHAR2", 27}, {"DECIMAL", 29}, {"INTEGER", 29}, {"SMALLINT", 29},
      {"FLOAT", 29}, {"DOUBLE PRECISION", 29}, {"REAL", 29}, {"BLOB", 30}, {"CLOB", 30},
      {"NCLOB", 30}, {"BFILE", 30}, {"LONG", 28}, {"LONG RAW", 30}, {"ROWID", 29},
  }};
  for (const Row& r : kRows)
    if (r.name == name) return r.icon;
  return kIconCount;
}

int qzotydatatypeicon(Navigator& nav, qz::qzpow& owner, const qz::qzptd& type) {
  int icon = kIconCount;
  switch (qz::qzpcotypeclass(nav.ui().env(), owner, inSchema(type, owner.name))) {
    case qz::kQzpcoClassObject: icon = 22; break;
    case qz::kQzpcoClassRef: icon = 23; break;
    case qz::kQzpcoClassVarray: icon = 21; break;
    case qz::kQzpcoClassTable: icon = 19; break;
    default:
      if (!type.name.empty()) icon = qzotyreticonid(type.name);
      break;
  }
  return icon < kIconCount ? icon : -1;
}

std::optional<TypeKey> qzotyopensinto(Navigator& nav, const qz::qzptd& datatype, std::string_view schema) {
  qz::qzpdb* db = nav.ui().cx().databaseNode.get();
  const qz::qzptd type = inSchema(datatype, schema);
  qz::qzpso* t = db ? qz::qzptd2type(nav.ui().env(), *db, type) : nullptr;
  if (!t) return std::nullopt;
  if (t->typeKind == kObject) return TypeKey{type.owner, type.name};
  const qz::qzptd* e = elementOf(*t);
  if (!e) return std::nullopt;
  const qz::qzptd element = inSchema(*e, type.owner);
  qz::qzpso* et = qz::qzptd2type(nav.ui().env(), *db, element);
  if (et && et->typeKind == kObject) return TypeKey{element.owner, element.name};
  return std::nullopt;
}

common::MsgCode qzotyacreate(Navigator& nav, Node parent, const TypeKey& k) {
  common::Env& env = nav.ui().env();
  qz::qzpow* owner = nullptr;
  qz::qzpso* t = typeOf(nav, k, owner);
  if (!t) return env.errors().last();
  if (common::MsgCode rc = qz::qzptyattrs(env, *owner, *t, qz::kQzptyAttributes)) return rc;
  // Copies first: reading another type's list below may move this one.
  const std::vector<qz::qzpat> attributes = t->attributes;
  for (const qz::qzpat& a : attributes) {
    auto d = std::make_shared<AttributeData>();
    d->of = k;
    d->into = qzotyopensinto(nav, a.type, k.owner);
    Request r;
    r.object = &d;
    r.label = qz::qzpatlabel(env, *owner, a);
    r.icon = qzotydatatypeicon(nav, *owner, a.type);
    createNode(nav, "qzoat", attributeProcs(), r, parent, Relation::LastChild);
  }
  return 0;
}

TypeLook qzotylook(Navigator& nav, const std::string& ownerName, const std::string& name) {
  qz::qzpow* owner = nullptr;
  const qz::qzpso* t = typeOf(nav, {ownerName, name}, owner);
  if (!t) return {};
  switch (t->typeKind) {
    case kObject: return {18, true};
    case kVarray:
    case kNested: {
      const qz::qzptd* element = elementOf(*t);
      const bool opens = element && qzotyopensinto(nav, *element, ownerName);
      return {t->typeKind == kVarray ? 21 : 19, opens};
    }
    default: return {20, false};
  }
}

void qzotychildren(Navigator& nav, Node node, const TypeKey& k) {
  qz::qzpow* owner = nullptr;
  const qz::qzpso* t = typeOf(nav, k, owner);
  if (!t) return;
  if (t->typeKind == kObject) {
    heading(nav, node, k, true);
    heading(nav, node, k, false);
    return;
  }
  if (const qz::qzptd* element = elementOf(*t))
    if (std::optional<TypeKey> into = qzotyopensinto(nav, *element, k.owner)) qzotyacreate(nav, node, *into);
}

bool qzotynew(Navigator& nav, const std::string& owner) {
  ui::UiContext& ui = nav.ui();
  auto open = [&ui](const dialogs::CreatedUnit& made) {
    if (made.owner) ui::openStoredUnitEditor(ui, made.owner->name, made.storedName, made.storedKind);
  };
  return dialogs::TypeWizard::open(ui, ownerNamed(nav, owner), open) == 0;
}

common::MsgCode qzotydrop(Navigator& nav, const TypeKey& k) {
  return ui::dropStored(nav.ui(), kTypeSpec, k.owner, k.name, k.owner == qzosouser(nav.ui()));
}

bool qzotyevent(Navigator& nav, outline::NodeEventRecord& e, const TypeKey& k, const std::function<void()>& relist) {
  ui::UiContext& ui = nav.ui();
  switch (e.code) {
    case E::Open:
    case E::OpenBody: {
      const std::uint32_t kind = e.code == E::Open ? kTypeSpec : kTypeBody;
      if (!storedPart(nav, k, kind)) return true;
      if (ui::openStoredUnitEditor(ui, k.owner, k.name, kind, e.code == E::Open && e.newEditor))
        e.handled = outline::kHandled;
      return true;
    }
    case E::New:
      if (qzotynew(nav, k.owner)) {
        e.handled = outline::kHandled;
        relist();
      }
      return true;
    case E::Delete:
    case E::Clear:
      if (qzotydrop(nav, k) == 0) {
        e.handled = outline::kHandled;
        relist();  // may free the node
      }
      return true;
    case E::EnableWord:
      e.enableWord |= 0x1 | 0x2 | 0x1000;
      if (storedPart(nav, k, kTypeBody)) e.enableWord |= 0x80000;
      return true;
    case E::Popup: {
      // Edit Specification and Edit Body, each when the type has that part;
      // New Type and Drop.
      std::vector<std::uint16_t> disabled;
      if (!storedPart(nav, k, kTypeSpec)) disabled.push_back(0x6429);
      if (!storedPart(nav, k, kTypeBody)) disabled.push_back(0x646F);
      std::uint16_t chosen = 0;
      prefs::LoadError error;
      const toolkit::Status st =
          ui.session().showPopup(ui.layouts(), "qzumn_edittype", e.popupView, e.x, e.y, disabled, chosen, error);
      e.handled = outline::kHandled;
      if (st == toolkit::Status::Cancelled) return true;
      if (st != toolkit::Status::Ok) {
        ui.pushStatus(st);
        return true;
      }
      outline::Outline& o = nav.outline();
      if (!selected(o, e.node)) o.select(e.node, true, true);
      nav.command(chosen);
      return true;
    }
    default: return false;
  }
}

}  // namespace nav
