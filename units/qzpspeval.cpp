// Halvec text typed at the prompt: a named unit is created.
#include "units/qzpspeval.h"

#include <array>
#include <optional>
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"
#include "units/qzppurun.h"
#include "units/qzppucomp.h"
#include "units/qzppuint.h"
#include "units/qzppulookup.h"
#include "units/qzpsp.h"

namespace qz {

namespace {

// Kind group a text of this kind replaces: specification and body of a
// subprogram find each other.
std::uint32_t groupOf(std::uint32_t kind) {
  if (kind & kQzppuFunctions) return kQzppuFunctions;
  if (kind & kQzppuProcedures) return kQzppuProcedures;
  return kind;
}

qzppu* create(common::Env& env, qzpcx& cx, const std::string& text, const std::optional<std::string>& name,
              const qzpspwrap& wrap) {
  qzppuattrs a;
  std::uint32_t wa = pa::kSource | pa::kSourceLength;
  if (!wrap.leading.empty()) wa |= pa::kLeading | pa::kLeadingLength;
  if (!wrap.trailing.empty()) wa |= pa::kTrailing | pa::kTrailingLength;
  a.words(wa, name ? std::uint32_t{pb::kExplicitName | pb::kExplicitNameLength} : 0u);
  a.source.text = text.c_str();
  a.source.length = text.size();
  a.leading.text = wrap.leading.data();
  a.leading.length = wrap.leading.size();
  a.trailing.text = wrap.trailing.data();
  a.trailing.length = wrap.trailing.size();
  a.transient = !name;
  if (name) {
    a.explicitName.text = name->c_str();
    a.explicitName.length = name->size();
  }
  return qzppucreate(env, cx, a);
}

qzpspblockrunner gRunner = nullptr;

}  // namespace

void qzpspsetblockrunner(qzpspblockrunner runner) { gRunner = runner; }

common::MsgCode qzppuprintmsgs(common::Env& env, qzppu& unit) {
  if (!unit.context) return 0;
  common::MsgCode first = 0;
  for (const auto& m : unit.messages)
    if (common::MsgCode rc = qzpmgprint(env, *unit.context, *m); rc && !first) first = rc;
  return first;
}

int qzpspeval(common::Env& env, qzpcx& cx, std::string_view textIn, qzppu*& unit, int& suspended,
              const qzpspwrap& wrap) {
  unit = nullptr;
  suspended = 0;
  const std::string text(textIn);
  const std::uint32_t kind = qzpsptype(env, text);
  std::optional<std::string> name;
  if (kind != kQzppuUnknown) {
    const int before = env.errors().count();
    name = qzpspname(env, text, 30);
    if (!name && env.errors().count() > before && env.errors().last() == kQzpspLongName) return 2;
  }
  qzppu* copy = nullptr;
  bool copySet = false;
  // The copy still open at the end is accepted when it holds the new text,
  // so that the text stays even when it has errors; else cancelled.
  auto finish = [&](int rc) {
    if (copy) {
      int end = copySet ? qzppuaccept(env, *copy) : (qzppucancel(env, *copy) ? 2 : 0);
      // A copy that could not be taken over (its unit is in use) goes: left
      // open, every later replace would edit it instead of the unit.
      if (copySet && end != 0 && copy->parent) {
        common::ErrorFrame quiet(env.errors());
        qzppucancel(env, *copy);
      }
      if (rc == 0 && end != 0) rc = 2;
      copy = nullptr;
    }
    return rc;
  };
  qzppu* target = nullptr;
  if (name) {
    if (qzppu* existing = qzppuafnd(env, cx, *name, groupOf(kind))) {
      qzppu* last = qzppulast(existing);
      const bool stub = last->is(kQzppuDependencyStub) || last->is(kQzppuStoredStub);
      int yes = 0;
      common::MsgCode asked;
      if (stub) {
        std::array<std::string_view, 1> args{*name};
        asked = qzpcxconfirm(env, cx, kQzpspAskReplaceStub, args, yes);
      } else {
        // A unit a run (going or paused) uses cannot be replaced now.
        if (qzppurunning(env, cx, existing)) return 2;
        std::string word(qzpputname(env, cx, last->kind));
        std::array<std::string_view, 2> args{word, *name};
        asked = qzpcxconfirm(env, cx, kQzpspAskReplace, args, yes);
      }
      if (asked) return 2;
      if (!yes) return 3;
      if (stub) {
        // Units compiled against the stub lose their compiled form first.
        if (last->is(kQzppuDependencyStub)) {
          std::vector<qzppu*> users;
          unitint::forEachUnit(cx, [&](qzppu& u) {
            if (u.depDependsOn.contains(existing)) users.push_back(&u);
          });
          for (qzppu* u : users)
            if (qzppuinvalidate(env, *u, true, true)) return 2;
        }
        if (qzppuafnd(env, cx, *name, groupOf(kind)) == existing && qzppudestroy(env, existing)) return 2;
      } else {
        copy = qzppuopen(env, *last);
        if (!copy) return 2;
        qzppuattrs a;
        a.words(pa::kSource | pa::kSourceLength);
        a.source.text = text.c_str();
        a.source.length = text.size();
        if (qzppuset(env, *copy, a) != kQzppuDone) return finish(2);
        copySet = true;
        target = copy;
      }
    }
  }
  if (!target) {
    const int before = env.errors().count();
    target = create(env, cx, text, name, wrap);
    if (!target) return env.errors().count() > before ? 2 : 3;
  }
  int rc = qzppucompile(env, *target);
  if (rc != kQzppuCompileOk) {
    qzppuprintmsgs(env, *target);
    if (!name && !copy) qzppudestroy(env, target);
    return finish(rc);
  }
  if (!name) {
    // The block compiled; running it is the execution layer's.
    if (!gRunner) {
      qzppudestroy(env, target);
      env.errors().push(kQzpcxNoEngine);
      return 2;
    }
    const int r = gRunner(env, cx, *target);
    suspended = r == 1 ? 1 : 0;
    return r == 2 ? 2 : 0;
  }
  if (copy) {
    qzppu* base = copy->parent;
    rc = finish(0);
    if (rc == 0) unit = base;
    return rc;
  }
  unit = target;
  return 0;
}

}  // namespace qz
