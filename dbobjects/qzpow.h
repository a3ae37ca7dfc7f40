// Owners (schemas) of the database node and the lists the model keeps of
// each: tables, views, stored units, object types, Java units and packages.
// A list marked stale is read again from the dictionary when next shown;
// the node's owner list likewise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpdb;

// The lists of an owner, as stale bits.
enum : std::uint32_t {
  kQzpowTables = 0x1, kQzpowViews = 0x2, kQzpowUnits = 0x4, kQzpowTypes = 0x8,
  kQzpowJavaUnits = 0x10, kQzpowJavaPackages = 0x20,
};

// A stored unit or object type the model holds.
struct qzpso {
  std::string name;
  std::uint32_t kind = 0;  // unit kind bit (qzppu kinds); object types 0x400
  bool stale = false;
};

class qzpow {
 public:
  std::string name;
  std::uint32_t stale = 0;
  std::vector<qzpso> units;
  std::vector<qzpso> types;
};

// The owner of that exact name in the model, null when it is not there.
qzpow* qzpowifind(qzpdb& db, std::string_view owner);
// The owner's stored unit of that name whose kind is in the mask.
qzpso* qzpsoifind(qzpow& owner, std::string_view name, std::uint32_t mask);
qzpso* qzptyifind(qzpow& owner, std::string_view name);

void qzpdbinvalidate(qzpdb& db);
inline void qzpowinvalidate(qzpow& owner, std::uint32_t lists) { owner.stale |= lists; }
inline void qzpsoinvalidate(qzpso& unit) { unit.stale = true; }

// Dictionary reads on the session's connection. Whether a database user of
// that exact name exists; whether the owner has a stored unit of the name
// whose kind is in the mask. Errors are pushed, with none as the answer.
std::optional<bool> qzpowexists(common::Env& env, qzpcx& cx, std::string_view owner);
std::optional<bool> qzpsoexists(common::Env& env, qzpcx& cx, std::string_view owner,
                                std::string_view name, std::uint32_t mask);

}  // namespace qz
