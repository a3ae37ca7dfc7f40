// An interpreter session with the packages of these tests loaded from their
// sources, and the lines a block prints.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "../interp/interp_fixture.h"
#include "engine/vm.h"
#include "foundation/qzhvs.h"
#include "packages/builtin/bltcatalog.h"
#include "units/qzppucomp.h"

namespace miscfx {

class MiscTest : public interpfx::InterpTest {
 protected:
  // Compiles packages/hvs/FILE as a built-in unit of the session, unless the
  // session has that package from its image already (the start-up
  // registration of InterpTest).
  void compile(std::string_view file) {
    std::ifstream in(std::string(QZ_PACKAGE_SOURCES) + "/" + std::string(file));
    std::string word, name;
    in >> word >> name;
    if (name == "BODY") in >> name;
    if (builtin::isBuiltinName(name)) return;
    compileFrom(std::string(QZ_PACKAGE_SOURCES) + "/", file, true);
  }
  // Compiles a unit from a file (relative to this folder).
  void compileFrom(std::string dir, std::string_view file, bool builtin = false) {
    std::ifstream in(dir + std::string(file));
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    qz::qzppu* unit = make(text.str());
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(qz::qzppucompile(env, *unit), qz::kQzppuCompileOk) << file;
    if (builtin) unit->setFlag(qz::kQzppuBuiltin, true);
  }
  engine::vm::Session& engine() { return *qz::qzhvsof(*cx)->currentSession(); }
  bool onStack(common::MsgCode code) const {
    for (int i = 0; i < env.errors().count(); ++i)
      if (env.errors().entry(i)->code == code) return true;
    return false;
  }
  // Runs the lines as one statement at the prompt and gives what it printed.
  std::string run(std::initializer_list<std::string_view> texts) {
    lines(texts);
    return take();
  }
};

}  // namespace miscfx
