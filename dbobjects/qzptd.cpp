#include "dbobjects/qzptd.h"

namespace qz {

std::string qzptdtext(const qzptd& type, bool withOwner) {
  std::string out;
  if (!type.modifier.empty()) out += type.modifier + " ";
  if (withOwner && !type.owner.empty()) out += type.owner + ".";
  out += type.name;
  if (type.precision != 0) {
    out += "(" + std::to_string(type.precision);
    if (type.scale != 0) out += ", " + std::to_string(type.scale);
    out += ")";
  } else if (type.length != 0) {
    out += "(" + std::to_string(type.length) + ")";
  }
  return out;
}

}  // namespace qz
