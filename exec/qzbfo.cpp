// Debugger host objects: a tree of the host's own objects.
#include "exec/qzbfo.h"

#include <algorithm>

#include "common/env.h"
#include "exec/qzbcx.h"
#include "exec/qzbhd.h"
#include "exec/qzbmg.h"
#include "exec/qzbvl.h"

namespace qz {

namespace {

// The list slot of a child kind under a parent type; -1 when the type
// cannot hold that kind.
int slotOf(std::int32_t parentType, int childKind) {
  switch (parentType) {
    case 1:
      // Type 1 uses four slots, the full size of the lists array, so another kind here needs a
      // larger array. A slot number means something only together with the parent's type: slot 1
      // holds kind 10 under type 1 but kind 8 under type 2.
      return childKind == 2 ? 0 : childKind == 10 ? 1 : childKind == 11 ? 2 : childKind == 12 ? 3 : -1;
    case 2:
      return childKind == 5 ? 0 : childKind == 8 ? 1 : -1;
    case 5:
      return childKind == 7 ? 0 : -1;
    case 8:
      return childKind == 9 ? 0 : -1;
    default:
      return -1;
  }
}

// What a request asks for: the kind of child, and whether a list that already exists is refreshed
// before it is returned.
struct Request {
  int childKind;
  bool refresh;
};
std::optional<Request> requestOf(int kind) {
  static constexpr Request table[] = {{2, false}, {5, false}, {7, true},  {8, false},
                                      {9, true},  {10, true}, {11, true}, {12, true}};
  // Request numbers and child kinds overlap but differ. Request 9 reads table[5], which is child
  // kind 10 with refresh, while request 4 reads table[0], child kind 2 without. The range check
  // must match the table's eight entries.
  if (kind < 4 || kind > 11) return std::nullopt;
  return table[kind - 4];
}

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

}  // namespace

qzbfo::~qzbfo() {
  // Children first, each list emptied before its members go.
  for (auto& slot : lists) {
    if (!slot) continue;
    auto children = std::move(*slot);
    slot.reset();
    children.clear();
  }
  // An object that was never sent has handle 0, which the registry ignores. For a sent one this
  // stops its number from resolving to freed memory.
  qzbhdremove(handle);
}

std::unique_ptr<qzbfo> qzbforoot(qzbfoattrs attrs) {
  auto o = std::make_unique<qzbfo>();
  o->name = std::string(attrs.name);
  o->id = attrs.id;
  o->type = attrs.type;
  o->value = std::move(attrs.value);
  return o;
}

qzbfo* qzbfocreate(qzbfoattrs attrs) {
  qzbfo* parent = attrs.parent;
  if (!parent) return nullptr;
  const int slot = slotOf(parent->type, attrs.type);
  if (slot < 0) return nullptr;
  // The parent is not carried over by qzbforoot, so it is set here. The list owns the object
  // through a pointer, so the address returned stays valid when the vector grows.
  std::unique_ptr<qzbfo> o = qzbforoot(std::move(attrs));
  o->parent = parent;
  auto& list = parent->lists[static_cast<std::size_t>(slot)];
  if (!list) list.emplace();
  list->push_back(std::move(o));
  return list->back().get();
}

void qzbfodestroy(qzbfo* child) {
  if (!child || !child->parent) return;
  const int slot = slotOf(child->parent->type, child->type);
  if (slot < 0) return;
  auto& list = child->parent->lists[static_cast<std::size_t>(slot)];
  if (!list) return;
  auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == child; });
  // Erasing frees the child, so the caller's pointer is dead afterwards. The list remains even
  // when it becomes empty, so qzbfogetlist does not ask the host to fill it again.
  if (it != list->end()) list->erase(it);
}

qzbfo* qzbfofindobject(int childKind, const qzbfo& parent, std::int32_t id) {
  const int slot = slotOf(parent.type, childKind);
  if (slot < 0 || !parent.lists[static_cast<std::size_t>(slot)]) return nullptr;
  // Ids are not checked for duplicates on creation; the earliest created match wins. A list not
  // yet requested gives null, as the host is not asked here.
  for (const auto& c : *parent.lists[static_cast<std::size_t>(slot)])
    if (c->id == id) return c.get();
  return nullptr;
}

void qzbfodropchildren(qzbfo& object) {
  for (auto& slot : object.lists) {
    if (!slot) continue;
    auto children = std::move(*slot);
    slot.reset();
    children.clear();
  }
}

bool qzbfochildlistexists(const qzbfo& parent, int childKind) {
  const int slot = slotOf(parent.type, childKind);
  return slot >= 0 && parent.lists[static_cast<std::size_t>(slot)].has_value();
}

// The pointers in out are borrowed from the parent's list and last only as long as those children.
common::MsgCode qzbfogetlist(common::Env& env, qzbcx& bcx, qzbfo& parent, int requestKind,
                             std::vector<qzbfo*>& out) {
  out.clear();
  std::optional<Request> req = requestOf(requestKind);
  const int slot = req ? slotOf(parent.type, req->childKind) : -1;
  if (slot < 0) return pushed(env, kQzbfoBadRequest);
  auto& list = parent.lists[static_cast<std::size_t>(slot)];
  const bool existed = list.has_value();
  if (!existed) {
    if (!bcx.callbacks.children) return pushed(env, kQzbfoNoCallback);
    if (common::MsgCode rc = bcx.callbacks.children(env, bcx, req->childKind, parent))
      return env.errors().last() ? env.errors().last() : rc;
    // A host with no children to offer creates no list. An empty one records that it was asked, so
    // later requests do not call it again.
    if (!list) list.emplace();
  } else if (req->refresh && !list->empty()) {
    if (!bcx.callbacks.refresh) return pushed(env, kQzbfoNoCallback);
    // The loop walks the live list, so a refresh callback must not add or remove its members.
    for (const auto& c : *list)
      if (common::MsgCode rc = bcx.callbacks.refresh(env, bcx, *c))
        return env.errors().last() ? env.errors().last() : rc;
  }
  for (const auto& c : *list) out.push_back(c.get());
  return 0;
}

common::MsgCode qzbfosetvalue(common::Env& env, qzbcx& bcx, qzbfo& object, std::string_view text) {
  if (!bcx.callbacks.setValue) return 0;
  if (common::MsgCode rc = bcx.callbacks.setValue(env, bcx, object, text))
    return env.errors().last() ? env.errors().last() : rc;
  return 0;
}

common::MsgCode qzbfoadd2message(common::Env& env, qzbfo& object, qzbmg& msg) {
  if (object.value) {
    if (common::MsgCode rc = qzbvladd2message(env, *object.value, msg)) return rc;
  } else if (common::MsgCode rc = msg.string(env, object.name)) {
    return rc;
  }
  // The handle is made on first sending and reused later, so the front end sees one number per
  // object. Lookups must name the same owner.
  if (object.handle == 0) object.handle = qzbhdadd(qzbhdkind::HostObject, &object, msg.owner);
  msg.handle(object.handle);
  return 0;
}

common::MsgCode qzbfoaddlist(common::Env& env, const std::vector<qzbfo*>& list, qzbmg& msg) {
  msg.ub4(static_cast<std::uint32_t>(list.size()));
  for (qzbfo* o : list)
    if (common::MsgCode rc = qzbfoadd2message(env, *o, msg)) return rc;
  return 0;
}

}  // namespace qz
