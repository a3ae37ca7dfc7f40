// Debugger values: a variable of a frame or a package, a watch value or a
// host object's value, as the front end sees it: kind, name, value text or
// children (record fields, collection elements), and a flag. A value's
// handle is registered when it is first written into a message and freed
// with the value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzbmg;
struct qzplvvar;

class qzbvl {
 public:
  qzbvl() = default;
  ~qzbvl();
  qzbvl(const qzbvl&) = delete;
  qzbvl& operator=(const qzbvl&) = delete;

  int kind = 0;  // variable kind (5 record, 7 collection); 0 for watch values
  std::optional<std::string> name;
  std::optional<std::string> text;
  // Records and collections: the components, in the walk's order.
  std::optional<std::vector<std::unique_ptr<qzbvl>>> children;
  std::uint8_t flag = 0;
  std::uint32_t handle = 0;  // 0 until first sent
};

// A value from a variable record: kind, name, flag 1 for a parameter of
// mode 1 (in); records and collections get an empty child list, every other
// kind the record's text.
std::unique_ptr<qzbvl> qzbvlfromvar(const qzplvvar& var);
// Builds value trees from a variable walk that visits each record or
// collection before its components. A component whose parent was left out
// (or is not a record or collection) is left out too.
class qzbvltree {
 public:
  // Adds the variable's value under its parent, or to `top` at the top level.
  void add(const qzplvvar& var, std::vector<std::unique_ptr<qzbvl>>& top);
  // Leaves the variable out, and with it its components.
  void skip(const qzplvvar& var) { made_.erase(&var); }

 private:
  std::unordered_map<const qzplvvar*, qzbvl*> made_;
};

// A watch value: kind 0, the expression as name, the text with flag 0, or
// "######" with flag 1 when it could not be evaluated.
std::unique_ptr<qzbvl> qzbvlwatch(std::string_view expression, std::optional<std::string_view> text);

// Children first .. first + count - 1 of the value's child list; qzbvl 1
// when the value has no children or the window leaves them.
common::MsgCode qzbvlgettablevalues(common::Env& env, const qzbvl& value, std::int64_t first,
                                    std::int64_t count, std::vector<const qzbvl*>& out);

// kind ub2, name, handle, flag ub1; then the text, or the child count, the
// count sent (at most 10 for a collection) and those children.
common::MsgCode qzbvladd2message(common::Env& env, qzbvl& value, qzbmg& msg);
// A list: ub4 count, then the values.
common::MsgCode qzbvladdlist(common::Env& env, std::span<qzbvl* const> values, qzbmg& msg);

inline constexpr std::size_t kQzbvlWindow = 10;
inline constexpr common::MsgCode kQzbvlWindowRange = common::msgcode("qzbvl", 1);

}  // namespace qz
