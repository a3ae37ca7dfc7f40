// The session's own objects for a debugger front end: host variables and the connection.
#include "exec/qzbfh.h"

#include <string>
#include <string_view>

#include "common/env.h"
#include "engine/value.h"
#include "exec/qzbfo.h"
#include "exec/qzbvl.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "nls/nls.h"
#include "units/qzpbv.h"
#include "units/qzpbvvalues.h"

namespace qz {

namespace {

common::MsgCode pushed(common::Env& env, common::MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

std::unique_ptr<qzbvl> valueOf(std::string name, std::string text) {
  auto v = std::make_unique<qzbvl>();
  v->name = std::move(name);
  v->text = std::move(text);
  return v;
}

// A host variable's value as the front end shows it (NULL for none).
std::string variableText(qzpcx& cx, std::string_view name) {
  qzpbvvalues values(cx);
  engine::vm::Value v;
  if (values.get(name, v) != 0) return "######";
  return v.isNull() ? std::string("NULL") : engine::vm::toText(v);
}

// What the session's connection is: its database user, or that there is none.
std::string connectionText(common::Env& env, qzpcx& cx) {
  common::ErrorFrame quiet(env.errors());
  if (!qzpocisconnected(env, cx, 0)) return "not connected";
  std::string user;
  if (qzpocorauser(env, cx, user) != 0 || user.empty()) return "connected";
  return "connected as " + user;
}

// ":X" or "X" names host variable X.
std::string_view bare(std::string_view name) {
  return !name.empty() && name.front() == ':' ? name.substr(1) : name;
}

// Assigns text to a host variable: NULL empties it, a text in single quotes
// is taken without them (doubled quotes inside stand for one).
common::MsgCode assign(common::Env& env, qzpcx& cx, std::string_view name, std::string_view text) {
  std::uint32_t number = 0;
  if (!qzpbvfind(env, &cx, name, number)) return pushed(env, kQzbfhNoVariable, {name});
  std::string t(text);
  while (!t.empty() && (t.back() == ';' || t.back() == ' ')) t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  engine::vm::Value value;
  if (nls::toUpper(t) == "NULL") {
    value = engine::vm::Value::null();
  } else {
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
      std::string inner;
      for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        inner += t[i];
        if (t[i] == '\'' && i + 2 < t.size() && t[i + 1] == '\'') ++i;
      }
      t = std::move(inner);
    }
    value = engine::vm::Value::text(t);
  }
  qzpbvvalues values(cx);
  if (values.set(name, value) != 0) return pushed(env, kQzbfhDoesNotFit, {name, text});
  return 0;
}

}  // namespace

std::unique_ptr<qzbfo> qzbfhroot(qzpcx& cx, qzbcxcallbacks& callbacks) {
  qzbfoattrs a;
  a.name = "SESSION";
  a.type = 1;
  std::unique_ptr<qzbfo> root = qzbforoot(std::move(a));
  qzpcx* session = &cx;
  callbacks.children = [session](common::Env& env, qzbcx&, int kind, qzbfo& parent) -> common::MsgCode {
    if (parent.parent) return 0;  // the session's objects have no children
    if (kind == kQzbfhHostVariable) {
      const common::List<qzpbv>* list = session->hostVariables.get();
      for (std::size_t i = 0; list && i < list->count(); ++i) {
        const qzpbv* v = list->at(i);
        if (!v) continue;  // a destroyed variable's place
        qzbfoattrs c;
        c.name = v->name;
        c.id = static_cast<std::int32_t>(i + 1);
        c.type = kQzbfhHostVariable;
        c.value = valueOf(":" + v->name, variableText(*session, v->name));
        c.parent = &parent;
        qzbfocreate(std::move(c));
      }
    } else if (kind == kQzbfhConnection) {
      qzbfoattrs c;
      c.name = "CONNECTION";
      c.id = 1;
      c.type = kQzbfhConnection;
      c.value = valueOf("CONNECTION", connectionText(env, *session));
      c.parent = &parent;
      qzbfocreate(std::move(c));
    }
    return 0;
  };
  callbacks.refresh = [session](common::Env& env, qzbcx&, qzbfo& object) -> common::MsgCode {
    if (!object.value) return 0;
    if (object.type == kQzbfhHostVariable) object.value->text = variableText(*session, object.name);
    else if (object.type == kQzbfhConnection) object.value->text = connectionText(env, *session);
    return 0;
  };
  callbacks.setValue = [session](common::Env& env, qzbcx&, qzbfo& object, std::string_view text) -> common::MsgCode {
    if (object.type != kQzbfhHostVariable) return pushed(env, kQzbfhReadOnly, {object.name});
    if (common::MsgCode rc = assign(env, *session, object.name, text)) return rc;
    // The list shows the new value at once, refreshing or not.
    if (object.value) object.value->text = variableText(*session, object.name);
    return 0;
  };
  callbacks.readHost = [session](common::Env& env, qzbcx&, std::string_view name, std::string& value) -> common::MsgCode {
    std::uint32_t number = 0;
    const std::string upper = nls::toUpper(bare(name));
    if (!qzpbvfind(env, session, upper, number)) return pushed(env, kQzbfhNoVariable, {upper});
    value = variableText(*session, upper);
    return 0;
  };
  callbacks.writeHost = [session](common::Env& env, qzbcx&, std::string_view name,
                                  std::string_view assignment) -> common::MsgCode {
    // The assignment reads ":X := VALUE;".
    const std::size_t at = assignment.find(":=");
    const std::string upper = nls::toUpper(bare(name));
    return assign(env, *session, upper, at == std::string_view::npos ? assignment : assignment.substr(at + 2));
  };
  return root;
}

}  // namespace qz
