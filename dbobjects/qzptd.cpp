// Datatype descriptors: display text, sameness and the object type named.
#include "dbobjects/qzptd.h"

#include "common/env.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"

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

bool qzptdissame(const qzptd& a, const qzptd& b) {
  if (a.owner != b.owner) return false;
  // A modifier only tells user-defined types apart.
  if (!a.owner.empty() && a.modifier != b.modifier) return false;
  if (a.name.empty() || a.name != b.name) return false;
  return a.length == b.length && a.precision == b.precision && a.scale == b.scale;
}

qzpso* qzptd2type(common::Env& env, qzpdb& db, const qzptd& type) {
  if (type.owner.empty()) return nullptr;
  // A failed read is no type: the caller shows the datatype without one.
  common::ErrorFrame quiet(env.errors());
  if (qzpdbosync(env, db)) return nullptr;
  qzpow* owner = qzpowifind(db, type.owner);
  if (!owner || qzpowysync(env, *owner)) return nullptr;
  return qzptyifind(*owner, type.name);
}

}  // namespace qz
