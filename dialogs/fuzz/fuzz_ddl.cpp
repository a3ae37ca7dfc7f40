// Any bytes as the names and the parameter default a developer types into
// the object type wizard: the input is cut at NUL bytes into the type's,
// an attribute's, a method's and a parameter's name and the default text.
// The generator either refuses them with a coded error, or its CREATE TYPE
// runs on the embedded database and the dictionary then shows a type of
// exactly that name with exactly those attribute and method names; anything
// else aborts. The type is dropped again after each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzptycgen.h"
#include "dialogs/fuzz/fuzz_world.h"
#include "dialogs/qzunu.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "ui/qzucx.h"
#include "ui/qzuswops.h"

namespace {

[[noreturn]] void fail(const std::string& text, const char* why) {
  std::fprintf(stderr, "fuzz_ddl: %s:\n%s\n", why, text.c_str());
  std::abort();
}

qz::qzptd number() {
  qz::qzptd t;
  t.name = "NUMBER";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::World& w = fuzzworld::world("fuzz_ddl");
  ui::UiContext& ui = *w.ui;
  common::Env& env = ui.env();
  std::vector<std::string> a = fuzzworld::fields(data, size, 5);
  qz::qzpow* owner = dialogs::userOwner(ui);
  // The first input connects the session to its own database.
  if (!owner && !qz::qzpoclogon(env, ui.cx(), "/", 0, 0)) owner = dialogs::userOwner(ui);
  if (!owner) fail(ui.errorAlertText(), "no owner");

  // One attempt with the given default: false when the generator refused
  // (with an error); true when the type ran. A type stored with compile
  // errors answers through `valid`.
  const auto attempt = [&](const std::string& dflt, bool& valid) {
    qz::qzpso type;
    type.name = a[0];
    type.kind = 0x400;
    type.typeKind = 3;
    type.attributes = {{a[1], number()}};
    qz::qzptm method;
    method.name = a[2];
    method.kind = 2;
    method.parameters = {{a[3], 1, number(), dflt}};
    method.returnType = number();
    type.methods = {method};
    env.errors().clear();
    const std::optional<std::string> spec = qz::qzptycgenerate(env, type, owner->name, false);
    if (!spec) {
      if (env.errors().count() == 0) fail(a[0], "refused without an error");
      env.errors().clear();
      return false;
    }
    if (ui::runStatement(ui, *spec) != 0) fail(*spec + "\n" + ui.errorAlertText(), "the database refused it");
    env.errors().clear();
    const std::optional<bool> there = qz::qzpsoexists(env, ui.cx(), owner->name, a[0], 0x400);
    if (!there || !*there) fail(*spec, "no type of that name");
    qz::qzpowinvalidate(*owner, qz::kQzpowTypes);
    if (qz::qzpowysync(env, *owner)) fail(*spec, "types not read");
    qz::qzpso* made = qz::qzptyifind(*owner, a[0]);
    if (!made) fail(*spec, "type not read");
    valid = made->state != 2;
    if (valid) {
      if (qz::qzptyattrs(env, *owner, *made, qz::kQzptyAttributes | qz::kQzptyMethods)) fail(*spec, "type not read");
      if (made->attributes.size() != 1 || made->attributes[0].name != a[1]) fail(*spec, "another attribute name");
      if (made->methods.size() != 1 || made->methods[0].name != a[2]) fail(*spec, "another method name");
    }
    const std::string drop = "DROP TYPE " + qz::qzptyname(a[0]) + ";";
    if (ui::runStatement(ui, drop) != 0) fail(drop, "not dropped");
    qz::qzpowinvalidate(*owner, qz::kQzpowTypes);
    env.errors().clear();
    return true;
  };
  bool valid = false;
  // A default that is one expression may still name nothing: the type is
  // then stored with its compile errors, which the developer sees. The
  // names alone must still make a valid type.
  if (attempt(a[4], valid) && !valid && !a[4].empty()) {
    attempt("", valid);
    if (!valid) fail(a[0], "the names alone make an invalid type");
  }
  return 0;
}
