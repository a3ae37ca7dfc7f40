#include "exec/qzbvl.h"

#include "common/env.h"
#include "exec/qzbhd.h"
#include "exec/qzbmg.h"
#include "exec/qzplv.h"

namespace qz {

qzbvl::~qzbvl() { qzbhdremove(handle); }

void qzbvltree::add(const qzplvvar& var, std::vector<std::unique_ptr<qzbvl>>& top) {
  std::unique_ptr<qzbvl> v = qzbvlfromvar(var);
  qzbvl* raw = v.get();
  if (var.parent) {
    auto it = made_.find(var.parent);
    if (it == made_.end() || !it->second->children) {
      made_.erase(&var);
      return;
    }
    it->second->children->push_back(std::move(v));
  } else {
    top.push_back(std::move(v));
  }
  made_[&var] = raw;
}

std::unique_ptr<qzbvl> qzbvlfromvar(const qzplvvar& var) {
  auto v = std::make_unique<qzbvl>();
  v->kind = var.kind;
  v->name = std::string(var.name);
  v->flag = var.mode == 1 ? 1 : 0;
  if (var.kind == kQzplvRecord || var.kind == kQzplvCollection) {
    v->children.emplace();
    v->children->reserve(static_cast<std::size_t>(var.childCount));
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

common::MsgCode qzbvlgettablevalues(common::Env& env, const qzbvl& value, std::int64_t first,
                                    std::int64_t count, std::vector<const qzbvl*>& out) {
  out.clear();
  const std::int64_t size = value.children ? static_cast<std::int64_t>(value.children->size()) : -1;
  if (size < 0 || first < 0 || count < 0 || first > size || count > size - first) {
    env.errors().push(kQzbvlWindowRange);
    return kQzbvlWindowRange;
  }
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = first; i < first + count; ++i)
    out.push_back((*value.children)[static_cast<std::size_t>(i)].get());
  return 0;
}

common::MsgCode qzbvladd2message(common::Env& env, qzbvl& value, qzbmg& msg) {
  if (value.handle == 0) value.handle = qzbhdadd(qzbhdkind::Value, &value, msg.owner);
  msg.ub2(static_cast<std::uint16_t>(value.kind));
  if (common::MsgCode rc = msg.string(env, value.name)) return rc;
  msg.handle(value.handle);
  msg.ub1(value.flag);
  if (!value.children) return msg.string(env, value.text);
  const std::size_t n = value.children->size();
  const std::size_t sent = value.kind == kQzplvCollection && n > kQzbvlWindow ? kQzbvlWindow : n;
  msg.ub4(static_cast<std::uint32_t>(n));
  msg.ub4(static_cast<std::uint32_t>(sent));
  for (std::size_t i = 0; i < sent; ++i)
    if (common::MsgCode rc = qzbvladd2message(env, *(*value.children)[i], msg)) return rc;
  return 0;
}

common::MsgCode qzbvladdlist(common::Env& env, std::span<qzbvl* const> values, qzbmg& msg) {
  msg.ub4(static_cast<std::uint32_t>(values.size()));
  for (qzbvl* v : values)
    if (common::MsgCode rc = qzbvladd2message(env, *v, msg)) return rc;
  return 0;
}

}  // namespace qz
