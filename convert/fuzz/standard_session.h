// A session with package STANDARD alone that compiles, and units made from
// text: what the conversion's tests, fuzz target and bench run on.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "packages/qzpbu.h"
#include "units/qzppu.h"

namespace cvfx {

inline const qz::qzpbuattr kStandard{0, "STANDARD", 0, "SYS", qz::kQzpbuSpec, nullptr, nullptr};

struct StandardSession {
  common::Env env;
  qz::qzpcxhandle cx;

  StandardSession() {
    qz::qzpcxattrs a;
    a.mask[0] = qz::w1::kBuiltins;
    a.builtins = &kStandard;
    a.builtinCount = 1;
    cx.reset(qz::qzpcccreate(env, a));
    if (!cx) std::abort();  // nothing below can run without it
    cx->canCompile = true;
  }

  // A unit from its text; nullptr (with the error on env) when refused.
  qz::qzppu* unit(std::string_view text) {
    const std::string t(text);
    qz::qzppuattrs a;
    a.words(qz::pa::kSource | qz::pa::kSourceLength);
    a.source.text = t.c_str();
    a.source.length = t.size();
    return qz::qzppucreate(env, *cx, a);
  }
};

}  // namespace cvfx
