// The shape of triggers and object types read from their heading, for the
// dictionary (ALL_TRIGGERS, ALL_TYPES, ...) and for firing triggers. The
// database reads these itself so they hold whether or not a compiler runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/status.h"
#include "db/units.h"

namespace db::detail {

struct TriggerShape {
  TriggerTiming timing = TriggerTiming::Before;
  bool onInsert = false, onUpdate = false, onDelete = false;
  std::vector<std::string> columns;  // UPDATE OF
  std::string tableOwner;            // empty: the trigger's owner
  std::string table;
  std::size_t tableOffset = 0, tableLength = 0;  // the table's name as written in the source
  std::string oldName = "OLD", newName = "NEW";
  bool forEachRow = false;
  std::string whenClause;
  std::string body;

  std::string triggerType() const;      // "BEFORE EACH ROW", ...
  std::string triggeringEvent() const;  // "INSERT OR UPDATE", ...
};

Status readTriggerShape(const std::string& source, TriggerShape& out);

struct TypeAttr {
  std::string name, typeOwner, typeName;
  std::string typeMod;  // "REF" for a reference to an object type, else empty
  int length = -1, precision = -1;
  std::optional<int> scale;  // negative left of the point
};
struct TypeMethod {
  std::string name, kind;  // kind: PUBLIC, MAP or ORDER
  bool function = false;
};
struct TypeShape {
  bool collection = false;
  std::vector<TypeAttr> attrs;
  std::vector<TypeMethod> methods;
  std::string collType;  // "VARYING ARRAY" or "TABLE"
  long long upperBound = -1;
  TypeAttr element;
};

// False when the heading is not one the dictionary can describe (the unit is
// still stored; its compile reports the fault).
bool readTypeShape(const std::string& source, TypeShape& out);

}  // namespace db::detail
