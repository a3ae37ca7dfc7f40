#include "dbobjects/qzpdblabel.h"

#include "dbobjects/qzddekind.h"
#include "dbobjects/qzjpk.h"

namespace qz {

namespace {

std::string typeText(const qzptd& type, std::string_view schema) {
  return qzptdtext(type, !type.owner.empty() && type.owner != schema);
}

std::string_view timingText(int timing) {
  switch (timing) {
    case 1: return "BEFORE STATEMENT";
    case 9: return "BEFORE EACH ROW";
    case 2: return "AFTER STATEMENT";
    case 10: return "AFTER EACH ROW";
    case 4: return "INSTEAD OF";
    default: return "UNKNOWN TIMING";
  }
}

}  // namespace

std::string qzpdblabel(const qzpow& owner) { return owner.name; }

std::string qzpdblabel(const qzpso& unit) {
  std::string out = unit.name + " ";
  const std::string_view word = qzddetypeword(unit.kind);
  out += word.empty() ? "UNIT" : std::string(word);
  if (unit.state == 2) out += " INVALID";
  return out;
}

std::string qzpdblabel(const qzpmsg& m) {
  return std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text;
}

std::string qzpdblabel(const qzpta& table) {
  if (table.typeName.empty()) return table.name;
  return table.name + " OF " + (table.typeOwner.empty() ? "" : table.typeOwner + ".") + table.typeName;
}

std::string qzpdblabel(const qzpcol& column, std::string_view schema) {
  return column.name + " " + typeText(column.type, schema);
}

std::string qzpdblabel(const qzptr& trigger) {
  std::string out = trigger.name + " " + std::string(timingText(trigger.timing));
  const std::string_view events = qzddegstring(trigger.events);
  out += " " + (events.empty() ? std::string("UNKNOWN EVENT") : std::string(events));
  if (trigger.state == 2) out += " DISABLED";
  return out;
}

std::string qzpdbtypelabel(const qzpso& type, std::string_view schema) {
  const std::string element = type.element ? typeText(*type.element, schema) : std::string("?");
  switch (type.typeKind) {
    case 3: return type.name + (type.incomplete ? " OBJECT INCOMPLETE" : " OBJECT");
    case 4: return type.name + " VARRAY(" + std::to_string(type.upperBound) + ") OF " + element;
    case 8: return type.name + " TABLE OF " + element;
    default: return type.name + " TYPE";
  }
}

std::string qzpdblabel(const qzpat& attribute, std::string_view schema) {
  return attribute.name + " " + typeText(attribute.type, schema);
}

std::string qzpdblabel(const qzptm& method) {
  static constexpr std::string_view kKinds[] = {"METHOD", "MEMBER PROCEDURE", "MEMBER FUNCTION", "MAP FUNCTION",
                                                "ORDER FUNCTION"};
  const int k = method.kind >= 1 && method.kind <= 4 ? method.kind : 0;
  return method.name + " " + std::string(kKinds[k]);
}

std::string qzpdbjclasslabel(const qzpso& c) {
  const qzpsojava& java = c.java();
  std::string out = java.modifierText;
  if (java.modifiers != 0) out += ' ';
  out += qzjpkshortname(java.longName.empty() ? c.name : java.longName);
  if (c.state != 1) out += '*';
  return out + " (" + std::string(qzddetypeword(c.kind)) + ")";
}

std::string qzpdblabel(const qzjrf& f) {
  return f.modifierText + (f.modifiers != 0 ? " " : "") + f.type + " " + f.name;
}

std::string qzpdblabel(const qzjrm& m) {
  std::string out = m.modifierText + (m.modifiers != 0 ? " " : "");
  if (!m.returnType.empty()) out += m.returnType + " ";
  out += m.name + m.parameters;
  if (!m.exceptions.empty()) out += " throws " + m.exceptions;
  return out;
}

}  // namespace qz
