// Object values at run time: an object is a record of its attributes in
// declaration order; a NULL object is the NULL value. Reading an attribute
// of a NULL object gives NULL; writing one or calling a member method raises
// 6530 (checked by the instructions that do so).
#include "engine/vm.h"

namespace engine::vm {

int getAttribute(const Value& obj, std::size_t index, Value& out) {
  if (obj.isNull()) {
    out.setNull();
    return 0;
  }
  if (obj.kind != VKind::Record || index >= obj.comp()->fields.size()) return 6501;
  out = obj.comp()->fields[index];
  return 0;
}

namespace {

// 1 equal, 0 different, -1 unknown (a NULL met before any difference).
int equalParts(const Value& a, const Value& b, int& err) {
  if (a.isNull() || b.isNull()) return -1;
  if (a.kind == VKind::Record || b.kind == VKind::Record) {
    if (a.kind != b.kind || a.comp()->fields.size() != b.comp()->fields.size()) {
      err = 6501;
      return 0;
    }
    int r = 1;
    for (std::size_t i = 0; i < a.comp()->fields.size(); ++i) {
      const int e = equalParts(a.comp()->fields[i], b.comp()->fields[i], err);
      if (err || e == 0) return 0;
      if (e < 0) r = -1;
    }
    return r;
  }
  if (a.kind == VKind::Table || b.kind == VKind::Table) {
    err = 6501;  // collection attributes are refused by analysis
    return 0;
  }
  int c = 0;
  if ((err = compare(a, b, false, c)) != 0) return 0;
  return c == 0 ? 1 : 0;
}

}  // namespace

int objectEquals(const Value& a, const Value& b, Value& out) {
  int err = 0;
  const int r = equalParts(a, b, err);
  if (err) return err;
  if (r < 0) {
    out.setNull();
  } else {
    out = Value::boolean(r == 1);
  }
  return 0;
}

}  // namespace engine::vm
