// How the compiler reaches the session's units while it compiles one: the
// unit finder resolves each name the source uses through the current
// namespace (own units, libraries, parents), compiling a unit found without
// a compiled form first, and remembers every unit it handed out so that the
// compiled unit's depends-on list can be built. Compiler messages are filed
// on the unit being compiled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "engine/compile.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

class qzpsdunits final : public engine::UnitResolver {
 public:
  qzpsdunits(common::Env& env, qzpcx& cx) : env_(env), cx_(cx) {}
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view owner,
                                                      std::string_view name) override;
  // The units handed to the compiler, in order of first use.
  const std::vector<qzppu*>& used() const { return used_; }

 private:
  common::Env& env_;
  qzpcx& cx_;
  std::vector<qzppu*> used_;
  // Adds the text of string qzpsd 2 or 3 (kind word, name) to the unit.
  void note(qzppu& unit, common::MsgCode string);
};

// The session's host variables as the compiler sees them: each one the
// source names is recorded on the unit being compiled as a bind reference
// by its number (once per number).
class qzpsdhosts final : public engine::HostVariables {
 public:
  qzpsdhosts(common::Env& env, qzpcx& cx) : env_(env), cx_(cx) {}
  bool find(std::string_view name, engine::TypeKind& kind) override;

 private:
  common::Env& env_;
  qzpcx& cx_;
};

// The program unit the current namespace resolves the name to (an engine
// name is looked up by its unit part): specifications first for kind 0x200,
// package bodies only for kind 8. Nothing while the session is torn down.
qzppu* qzpsdfindpu(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kind);
// The engine name the engine is to use for a name it asks about: the name
// of the unit it resolves to, or the name unchanged.
std::string qzpsdresolve(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kind);
// A built-in package's unit takes its checked form from the package's image
// (built-in units are never compiled from their text), with the session's
// units of the packages it uses as its depends-on list. True when the unit
// has a checked form afterwards.
bool qzpsdbuiltin(common::Env& env, qzpcx& cx, qzppu& unit);
// Files one compiler message on the unit being compiled (dropped when none
// is). Message 907 also pushes qzpsd 1 naming the unit.
common::MsgCode qzpsdcmsg(common::Env& env, qzpcx& cx, const engine::Diagnostic& message);

inline constexpr common::MsgCode kQzpsdLoading = common::msgcode("qzpsd", 1);
inline constexpr common::MsgCode kQzpsdNoSource = common::msgcode("qzpsd", 2);
inline constexpr common::MsgCode kQzpsdNotCompiled = common::msgcode("qzpsd", 3);
inline constexpr common::MsgCode kQzpsdCompileWord = common::msgcode("qzpsd", 4);
// A built-in package's image that cannot be used (name, why).
inline constexpr common::MsgCode kQzpsdNoImage = common::msgcode("qzpsd", 5);

}  // namespace qz
