// Debugger values: a variable of a frame or a package, a watch value or a host object's value.
#include "exec/qzbvl.h"

#include <algorithm>

#include "engine/debug.h"

#include "common/env.h"
#include "exec/qzbhd.h"
#include "exec/qzbmg.h"
#include "exec/qzplv.h"

namespace qz {

// The owned values in `children` and `later` are destroyed after this body runs, so dropping one
// root withdraws the handles of its whole tree. A value that was never sent passes handle 0.
qzbvl::~qzbvl() { qzbhdremove(handle); }

// Relies on the walk order: a parent must have gone through here before its components, because
// they find it in `made_` by the address of its variable record.
void qzbvltree::add(const qzplvvar& var, std::vector<std::unique_ptr<qzbvl>>& top, std::uint32_t position) {
  std::unique_ptr<qzbvl> v = qzbvlfromvar(var);
  Made made{v.get(), {}};
  const std::vector<std::uint32_t>* parentPath = &prefix_;
  if (var.parent) {
    auto it = made_.find(var.parent);
    if (it == made_.end() || !it->second.value->children) {
      // An entry left under this address by an earlier variable would otherwise adopt the
      // components of the one left out.
      made_.erase(&var);
      return;
    }
    parentPath = &it->second.path;
    // A component stands at its index within the parent, so the caller's `position` counts at the
    // top level only.
    position = static_cast<std::uint32_t>(var.index);
  }
  // Only values with children can be parents, so scalars keep no path. With two parameters, the
  // first local (index 0) gets path {2}, and a collection in its field 1 gets {2, 1}.
  if (read_ && v->children) {
    made.path = *parentPath;
    made.path.push_back(position);
  }
  if (read_ && var.kind == kQzplvCollection) {
    // Elements past those the walk made are read with the same window and
    // reader, their positions counted from the collection's path.
    v->more = [cx = cx_, read = read_, path = made.path](common::Env& env, std::size_t first, std::size_t count,
                                                         std::vector<std::unique_ptr<qzbvl>>& out) -> common::MsgCode {
      std::vector<engine::vm::VarNode> nodes;
      // A short answer counts as a failure, since the elements are matched to positions by their
      // order.
      if (!(*read)(env, path, first, count, nodes) || nodes.size() != count) {
        env.errors().push(kQzbvlUnread);
        return kQzbvlUnread;
      }
      // The collection's path becomes the prefix, so nested collections can be windowed in turn:
      // in a window starting at 10, the element with index 2 gets the path plus 12.
      qzbvltree tree(*cx, read, path);
      auto callback = [&](common::Env&, qzpcx&, qzplvvar& el) -> common::MsgCode {
        tree.add(el, out, static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(el.index));
        return 0;
      };
      return qzplvtraversevalues(env, *cx, nodes, callback);
    };
  }
  if (var.parent) made_[var.parent].value->children->push_back(std::move(v));
  else top.push_back(std::move(v));
  // The raw pointer stays good after the move above, as only ownership changed hands. This also
  // replaces an older entry under the same address.
  made_[&var] = std::move(made);
}

std::unique_ptr<qzbvl> qzbvlfromvar(const qzplvvar& var) {
  auto v = std::make_unique<qzbvl>();
  v->kind = var.kind;
  v->name = std::string(var.name);
  v->flag = var.mode == 1 ? 1 : 0;
  if (var.kind == kQzplvRecord || var.kind == kQzplvCollection) {
    v->children.emplace();
    // The full count, which can exceed the number of children made when the walk was limited to a
    // window.
    v->elements = static_cast<std::size_t>(var.childCount);
    // A collection read in a window makes its first elements only.
    if (var.node) v->children->reserve(var.node->children.size());
  } else if (var.valueText) {
    v->text = std::string(*var.valueText);
  }
  return v;
}

std::unique_ptr<qzbvl> qzbvlwatch(std::string_view expression, std::optional<std::string_view> text) {
  auto v = std::make_unique<qzbvl>();
  v->name = std::string(expression);
  v->text = std::string(text.value_or("######"));
  v->flag = text ? 0 : 1;
  return v;
}

std::size_t qzbvlsize(const qzbvl& value) {
  if (!value.children) return 0;
  return value.more ? std::max(value.elements, value.children->size()) : value.children->size();
}

namespace {

// Children first .. first + count - 1, already checked against the size;
// those not read yet are read in one go.
common::MsgCode window(common::Env& env, qzbvl& value, std::size_t first, std::size_t count,
                       std::vector<qzbvl*>& out) {
  const std::size_t made = value.children->size();
  // Starts as an empty range, so a window with nothing missing, or a count of 0, reads nothing.
  std::size_t lo = first + count, hi = first;
  // Finds one span covering every gap. With 10 children made and position 12 in `later`, a window
  // of 7 from 8 gives lo 10 and hi 15, so 12 is read again.
  for (std::size_t i = std::max(first, made); i < first + count; ++i) {
    if (value.later.contains(i)) continue;
    lo = std::min(lo, i);
    hi = i + 1;
  }
  if (lo < hi) {
    std::vector<std::unique_ptr<qzbvl>> read;
    if (!value.more) {
      env.errors().push(kQzbvlUnread);
      return kQzbvlUnread;
    }
    if (common::MsgCode rc = value.more(env, lo, hi - lo, read)) return rc;
    if (read.size() != hi - lo) {
      env.errors().push(kQzbvlUnread);
      return kQzbvlUnread;
    }
    // A position already held keeps its old value, and with it the handle and any pointer given
    // out; the newly read duplicate is dropped.
    for (std::size_t i = 0; i < read.size(); ++i) value.later.try_emplace(lo + i, std::move(read[i]));
  }
  out.reserve(out.size() + count);
  for (std::size_t i = first; i < first + count; ++i)
    out.push_back(i < made ? (*value.children)[i].get() : value.later.at(i).get());
  return 0;
}

}  // namespace

common::MsgCode qzbvlgettablevalues(common::Env& env, qzbvl& value, std::int64_t first, std::int64_t count,
                                    std::vector<qzbvl*>& out) {
  out.clear();
  const std::int64_t size = value.children ? static_cast<std::int64_t>(qzbvlsize(value)) : -1;
  // Comparing with `size - first` avoids overflow in `first + count`. Of 25 children, 5 from 20
  // pass and 6 are refused; 0 from 25 is a valid empty window.
  if (size < 0 || first < 0 || count < 0 || first > size || count > size - first) {
    env.errors().push(kQzbvlWindowRange);
    return kQzbvlWindowRange;
  }
  return window(env, value, static_cast<std::size_t>(first), static_cast<std::size_t>(count), out);
}

common::MsgCode qzbvladd2message(common::Env& env, qzbvl& value, qzbmg& msg) {
  // Registered once, so sending the value again repeats the same handle.
  if (value.handle == 0) value.handle = qzbhdadd(qzbhdkind::Value, &value, msg.owner);
  msg.ub2(static_cast<std::uint16_t>(value.kind));
  if (common::MsgCode rc = msg.string(env, value.name)) return rc;
  msg.handle(value.handle);
  msg.ub1(value.flag);
  if (!value.children) return msg.string(env, value.text);
  const std::size_t n = qzbvlsize(value);
  const std::size_t sent = value.kind == kQzplvCollection && n > kQzbvlWindow ? kQzbvlWindow : n;
  std::vector<qzbvl*> shown;
  // A failed read returns with kind, name, handle and flag already in the message, so the caller
  // must not treat it as complete.
  if (common::MsgCode rc = window(env, value, 0, sent, shown)) return rc;
  msg.ub4(static_cast<std::uint32_t>(n));
  msg.ub4(static_cast<std::uint32_t>(sent));
  // Each nested collection applies its own limit: one of 25 elements writes 25, then 10, then ten
  // values.
  for (qzbvl* c : shown)
    if (common::MsgCode rc = qzbvladd2message(env, *c, msg)) return rc;
  return 0;
}

common::MsgCode qzbvladdlist(common::Env& env, std::span<qzbvl* const> values, qzbmg& msg) {
  msg.ub4(static_cast<std::uint32_t>(values.size()));
  for (qzbvl* v : values)
    if (common::MsgCode rc = qzbvladd2message(env, *v, msg)) return rc;
  return 0;
}

}  // namespace qz
