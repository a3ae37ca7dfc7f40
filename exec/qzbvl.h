// Debugger values: a variable of a frame or a package, a watch value or a
// host object's value, as the front end sees it: kind, name, value text or
// children (record fields, collection elements), and a flag. A value's
// handle is registered when it is first written into a message and freed
// with the value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }
namespace engine::vm { struct VarNode; }

namespace qz {

class qzbmg;
class qzpcx;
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
  // Records and collections: the components, in the walk's order; of a
  // collection read in windows, its first elements only.
  std::optional<std::vector<std::unique_ptr<qzbvl>>> children;
  std::uint8_t flag = 0;
  std::uint32_t handle = 0;  // 0 until first sent

  // A collection read in windows: all its elements; those past `children`
  // are read by `more` when first asked for and kept by position, so that
  // they keep their handles.
  using reader = std::function<common::MsgCode(common::Env&, std::size_t first, std::size_t count,
                                               std::vector<std::unique_ptr<qzbvl>>& out)>;
  std::size_t elements = 0;
  reader more;
  std::map<std::size_t, std::unique_ptr<qzbvl>> later;
};

// A value from a variable record: kind, name, flag 1 for a parameter of
// mode 1 (in); records and collections get an empty child list, every other
// kind the record's text.
std::unique_ptr<qzbvl> qzbvlfromvar(const qzplvvar& var);

// Reads the elements of the collection a path leads to (the path's first
// item is the variable's position in its list, then a field's or an
// element's position per level), as engine::vm::frameElements and
// packageElements do.
using qzbvlelements = std::function<bool(common::Env& env, std::span<const std::uint32_t> path, std::size_t first,
                                         std::size_t count, std::vector<engine::vm::VarNode>& out)>;

// Builds value trees from a variable walk that visits each record or
// collection before its components. A component whose parent was left out
// (or is not a record or collection) is left out too. With an element
// reader, collections read the elements the walk did not make on request.
class qzbvltree {
 public:
  qzbvltree() = default;
  qzbvltree(qzpcx& cx, std::shared_ptr<const qzbvlelements> read, std::vector<std::uint32_t> prefix = {})
      : cx_(&cx), read_(std::move(read)), prefix_(std::move(prefix)) {}
  // Adds the variable's value under its parent, or to `top` at the top
  // level, where it stands at `position` of its list.
  void add(const qzplvvar& var, std::vector<std::unique_ptr<qzbvl>>& top, std::uint32_t position = 0);
  // Leaves the variable out, and with it its components.
  void skip(const qzplvvar& var) { made_.erase(&var); }

 private:
  struct Made {
    qzbvl* value = nullptr;
    std::vector<std::uint32_t> path;  // with an element reader only
  };
  qzpcx* cx_ = nullptr;
  std::shared_ptr<const qzbvlelements> read_;
  std::vector<std::uint32_t> prefix_;
  std::unordered_map<const qzplvvar*, Made> made_;
};

// A watch value: kind 0, the expression as name, the text with flag 0, or
// "######" with flag 1 when it could not be evaluated.
std::unique_ptr<qzbvl> qzbvlwatch(std::string_view expression, std::optional<std::string_view> text);

// Children first .. first + count - 1 of the value's child list (read on
// request where the value reads in windows); qzbvl 1 when the value has no
// children or the window leaves them.
common::MsgCode qzbvlgettablevalues(common::Env& env, qzbvl& value, std::int64_t first, std::int64_t count,
                                    std::vector<qzbvl*>& out);
// How many children the value has, read or not.
std::size_t qzbvlsize(const qzbvl& value);

// kind ub2, name, handle, flag ub1; then the text, or the child count, the
// count sent (at most 10 for a collection) and those children.
common::MsgCode qzbvladd2message(common::Env& env, qzbvl& value, qzbmg& msg);
// A list: ub4 count, then the values.
common::MsgCode qzbvladdlist(common::Env& env, std::span<qzbvl* const> values, qzbmg& msg);

inline constexpr std::size_t kQzbvlWindow = 10;
inline constexpr common::MsgCode kQzbvlWindowRange = common::msgcode("qzbvl", 1);
inline constexpr common::MsgCode kQzbvlUnread = common::msgcode("qzbvl", 2);

}  // namespace qz
