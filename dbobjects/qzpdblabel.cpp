// Labels of the model's records.
#include "dbobjects/qzpdblabel.h"

#include "common/env.h"
#include "dbobjects/qzjpk.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzptrword.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// The datatype's text, its owner shown when it is not the schema's.
std::string typeText(const qzptd& type, std::string_view schema) {
  return qzptdtext(type, !type.owner.empty() && type.owner != schema);
}

// Kind 4 is a VARRAY and kind 8 a nested table, as qzpcotypeclass maps them; these are the two
// kinds whose records carry an element datatype worth showing.
bool isCollection(const qzpso& type) { return type.typeKind == 4 || type.typeKind == 8; }

// "NAME (TYPE)" or "NAME (TYPE: COLLECTION LABEL)".
std::string typedLabel(common::Env& env, qzpow& owner, std::string_view name, const qzptd& type) {
  std::string out = std::string(name) + " (" + typeText(type, owner.name);
  // The collection's text is built against the type's own owner, not the column's, so an element
  // type of that same schema stays unqualified: a column of APP reads "STOPS (HR.NUMS: VARRAY(10)
  // of POINT)" when NUMS and POINT both belong to HR. The element is written with typeText, so a
  // collection of collections is spelled out one level deep and no further.
  if (owner.db)
    if (qzpso* t = qzptd2type(env, *owner.db, type); t && isCollection(*t))
      if (qzpow* typeOwner = qzpowifind(*owner.db, type.owner))
        out += ": " + qzptylabel(env, *typeOwner, *t, true);
  return out + ")";
}

// A stored unit of the owner's list, that list read first when it was not,
// with its status read again when DDL left it stale: the label shows the
// state the database holds now.
qzpso* storedUnit(common::Env& env, qzpow& owner, std::string_view name, std::uint32_t kind) {
  common::ErrorFrame quiet(env.errors());
  // The list is synchronised before the lookup because merging rows can move the records and would
  // leave an earlier pointer dangling. Without a session the list is searched as it stands. A
  // failed read answers null, which the caller cannot tell from a unit that does not exist.
  if (owner.db && owner.db->session && qzpowssync(env, owner)) return nullptr;
  qzpso* u = qzpsoifind(owner, name, kind);
  if (u && owner.db && owner.db->session && qzpsoattrs(env, owner, *u, kQzpsoStatus)) return nullptr;
  return u;
}

}  // namespace

std::string qzpdblabel(const qzpow& owner) { return owner.name; }

std::string qzpdblabel(const qzpmsg& m) {
  return std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text;
}

std::string qzpsokindword(common::Env& env, qzpcx& cx, std::uint32_t kind) {
  // The session's word of the procedure and function kinds names the
  // group in listings ("Procedures"); one unit is named in the singular.
  if (kind != 0xC0 && kind != 0x30) return std::string(qzpputname(env, cx, kind));
  // The slot serves both the node's cache and the message number: 0xC0 uses slot 0 and message 1,
  // 0x30 uses slot 1 and message 2.
  const std::size_t n = kind == 0xC0 ? 0 : 1;
  if (cx.databaseNode && !cx.databaseNode->kindWords[n].empty()) return cx.databaseNode->kindWords[n];
  std::string text;
  common::ErrorFrame quiet(env.errors());
  // An empty slot means not looked up yet, so a failed or empty lookup falls back to the general
  // kind name without being cached, and the next call tries again.
  if (qzpstfind(env, cx, 0, common::msgcode("qzpso", static_cast<std::uint32_t>(n + 1)), text) || text.empty())
    return std::string(qzpputname(env, cx, kind));
  if (cx.databaseNode) cx.databaseNode->kindWords[n] = text;
  return text;
}

std::string qzpsolabel(common::Env& env, qzpcx& cx, const qzpso& unit) {
  return unit.name + (unit.state == 1 ? "" : "*") + " (" + qzpsokindword(env, cx, unit.kind) + ")";
}

std::string qzpdbjclasslabel(common::Env& env, qzpcx& cx, const qzpso& c) {
  const qzpsojava& java = c.java();
  std::string out = java.modifierText;
  if (java.modifiers != 0) out += ' ';
  // Both branches name strings held by the record, so the view taken of the result stays valid
  // while it is appended. "a/b/C" gives "C"; a class without a long name uses its unit name.
  out += qzjpkshortname(java.longName.empty() ? c.name : java.longName);
  if (c.state != 1) out += '*';
  return out + " (" + qzpsokindword(env, cx, c.kind) + ")";
}

std::string qzptalabel(const qzpta& table, std::string_view owner) {
  if (table.typeOwner.empty()) return table.name;
  if (table.typeOwner == owner) return table.name + " (" + table.typeName + ")";
  return table.name + " (" + table.typeOwner + "." + table.typeName + ")";
}

int qzpcotypeclass(common::Env& env, qzpow& owner, const qzptd& type) {
  qzpso* t = owner.db ? qzptd2type(env, *owner.db, type) : nullptr;
  // This value is not zero: zero is kept for a type that was found but is neither object nor
  // collection, so a caller must not test for zero to learn that no type exists.
  if (!t) return kQzpcoClassNone;
  switch (t->typeKind) {
    case 3: return type.modifier.empty() ? kQzpcoClassObject : kQzpcoClassRef;
    case 4: return kQzpcoClassVarray;
    case 8: return kQzpcoClassTable;
    default: return 0;
  }
}

qzpso* qzpcodisplaytype(common::Env& env, qzpow& owner, const qzptd& type) {
  qzpso* t = owner.db ? qzptd2type(env, *owner.db, type) : nullptr;
  if (!t) return nullptr;
  if (t->typeKind == 3) return t;
  if (!isCollection(*t) || !t->element) return nullptr;
  // A collection is opened one level: the element's own record is returned whatever its kind, and
  // null when its datatype names no known type.
  return qzptd2type(env, *owner.db, *t->element);
}

std::string qzpcolabel(common::Env& env, qzpow& owner, const qzpcol& column) {
  return typedLabel(env, owner, column.name, column.type);
}

std::string qzptrlabel(common::Env& env, qzpow& tableOwner, const qzptr& trigger) {
  const bool own = trigger.owner.empty() || trigger.owner == tableOwner.name;
  std::string out = own ? trigger.name : trigger.owner + "." + trigger.name;
  if (trigger.state != 1) out += '*';
  // The timing and event words are looked up through the database node, so without one the label
  // ends after the name and its star.
  if (!tableOwner.db) return out;
  return out + " (" + qzptrtname(env, *tableOwner.db, trigger.timing) + " " +
         qzptrename(env, *tableOwner.db, trigger.events) + ")";
}

std::string qzptylabel(common::Env& env, qzpow& owner, const qzpso& type, bool withoutName) {
  // A type the wizard is making is no kind of type yet.
  if (type.state == 0) return withoutName ? std::string("Type") : type.name + " (Type)";
  std::string inner;
  const char* star = type.incomplete ? "*" : "";
  if (type.typeKind == 3) {
    const qzpso* spec = storedUnit(env, owner, type.name, 0x400);
    const qzpso* body = storedUnit(env, owner, type.name, 0x800);
    inner = "Object ";
    // At most one star appears. An incomplete type with both units gives "Object Type* & Body",
    // the body's state ignored; a complete one whose body is not valid gives "Object Type &
    // Body*".
    if (spec) inner += std::string("Type") + star + (body ? " & " : "");
    if (body) inner += std::string("Body") + (!type.incomplete && body->state != 1 ? "*" : "");
    if (withoutName) return inner;
    return type.name + " (" + inner + ")";
  }
  inner = type.typeKind == 4 ? "VARRAY(" + std::to_string(type.upperBound) + ")" : std::string("Table");
  if (type.element) inner += " of " + typeText(*type.element, owner.name);
  if (withoutName) return inner;
  return type.name + star + " (" + inner + ")";
}

std::string qzpatlabel(common::Env& env, qzpow& owner, const qzpat& a, bool declaration) {
  if (declaration) return a.name + " " + typeText(a.type, owner.name);
  return typedLabel(env, owner, a.name, a.type);
}

std::string qzptmlabel(const qzptm& m) {
  static constexpr std::string_view kKinds[] = {"Unknown Method Type", "Procedure", "Function", "Map Function",
                                                "Order Function"};
  // Kinds outside 1 to 4 take entry 0, which keeps the index inside the array.
  const int k = m.kind >= 1 && m.kind <= 4 ? m.kind : 0;
  return m.name + " (" + std::string(kKinds[k]) + ")";
}

std::string qzptptext(const qzptp& p) {
  std::string out = p.name + (p.mode == 3 ? " IN OUT " : p.mode == 2 ? " OUT " : " IN ");
  out += qzptdtext(p.type, false);
  // The mode must be exactly 1 here, while any mode other than 2 and 3 is written as IN above;
  // such a parameter shows no default.
  if (p.mode == 1 && !p.defaultValue.empty()) out += " DEFAULT " + p.defaultValue;
  return out;
}

std::string_view qzptmheadword(int kind) {
  switch (kind) {
    case 1: return "MEMBER PROCEDURE ";
    case 3: return "MAP MEMBER FUNCTION ";
    case 4: return "ORDER MEMBER FUNCTION ";
    // Kind 2 and every unknown kind share this text, so a method labelled "Unknown Method Type"
    // still gets a declaration.
    default: return "MEMBER FUNCTION ";
  }
}

std::string qzptmdecltext(const qzptm& m) {
  std::string out;
  out = qzptmheadword(m.kind);
  out += m.name;
  if (!m.parameters.empty()) {
    out += "(";
    for (std::size_t i = 0; i < m.parameters.size(); ++i) out += (i ? ", " : "") + qzptptext(m.parameters[i]);
    out += ")";
  }
  // The return type's presence decides this clause, not the method's kind.
  if (m.returnType) out += " RETURN " + qzptdtext(*m.returnType, false);
  return out;
}

std::string qzpdblabel(const qzjrf& f) {
  return f.modifierText + (f.modifiers != 0 ? " " : "") + f.type + " " + f.name;
}

std::string qzpdblabel(const qzjrm& m) {
  std::string out = m.modifierText + (m.modifiers != 0 ? " " : "");
  if (!m.returnType.empty()) out += m.returnType + " ";
  // The parameters follow the name directly, so their text has to bring its own parentheses.
  out += m.name + m.parameters;
  if (!m.exceptions.empty()) out += " throws " + m.exceptions;
  return out;
}

}  // namespace qz
