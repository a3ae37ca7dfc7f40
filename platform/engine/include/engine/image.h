// Compiled code as bytes. A CompiledUnit is code independent of any engine
// session: its bodies refer to each other, to packages and to package
// variables by index into the unit's own tables. capture() takes the code
// reachable from a root out of a session, flatten() writes it as an image,
// inflate() reads an image back after validating all of it, and Linker puts
// an inflated unit into a session so that it runs.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytecode.h"
#include "engine/symbols.h"

namespace engine::vm {
class Session;
}

namespace engine::image {

inline constexpr std::uint32_t kNoIndex = 0xffffffffu;
inline constexpr std::uint16_t kFormatVersion = 2;  // 2: bodies carry their SQL statements

enum class ImageStatus : std::uint8_t {
  Ok,
  Truncated,     // fewer bytes than the header or a length announces
  BadMagic,
  BadVersion,
  BadChecksum,
  BadLength,     // a length or count that does not fit the bytes given
  TrailingBytes,
  BadIndex,      // an operand, link or table index out of its range
  BadConstant,   // a constant that is no valid value
  BadCode,       // unknown opcode, code that can run off its end, bad line or handler table
  NotCapturable, // capture met something an image cannot hold
};

// A short English text for a status.
const char* statusText(ImageStatus s);

struct PackageRef {
  std::string name;
  std::uint32_t specInit = kNoIndex;  // bodies initialising the package
  std::uint32_t bodyInit = kNoIndex;
};

// A package variable: the `index`th variable of package `package`.
struct GlobalRef {
  std::uint32_t package = 0;
  std::uint32_t index = 0;
};

// Where a call goes: a body of the unit, or (kNoIndex) a native subprogram
// looked up by unit and name when it runs.
struct CalleeLink {
  std::uint32_t target = kNoIndex;
  std::string name;
  std::uint16_t nargs = 0;
  bool function = false;
};

// Per body: its lexical parent, its callees' links and, per exception, the
// identity of a user-declared exception ("UNIT#n"; empty for numbered ones).
struct BodyLinks {
  std::uint32_t parent = kNoIndex;
  std::vector<CalleeLink> callees;
  std::vector<std::string> exceptionKeys;
};

// In `bodies`, Proto::package, initOf and packages index `packages`;
// Proto::globals index `globals`; parent, Callee::proto and symbols are null
// (see `links`).
struct CompiledUnit {
  std::string name;
  std::uint32_t main = kNoIndex;
  std::vector<PackageRef> packages;
  std::vector<GlobalRef> globals;
  std::vector<std::unique_ptr<vm::Proto>> bodies;
  std::vector<BodyLinks> links;  // one per body
};

// The code reachable from `root` in `session` (calls made so far, lexical
// parents, the initialisation of the packages it uses). Not capturable:
// composite constants, package variables of no known package.
ImageStatus capture(vm::Session& session, const vm::Proto& root, CompiledUnit& out, std::string& detail);

// The image of a unit.
std::vector<std::uint8_t> flatten(const CompiledUnit& unit);

// Reads an image; on any fault `out` is left empty and the status says why
// (`detail` names the place).
ImageStatus inflate(std::span<const std::uint8_t> bytes, CompiledUnit& out, std::string& detail);

// Puts inflated units into a session. The linker owns the identities that
// stand for user-declared exceptions, package variables and native callees,
// so it must live as long as the session runs the code.
class Linker {
 public:
  explicit Linker(vm::Session& session) : session_(session) {}
  // Creates the unit's bodies in the session; answers its main body (null
  // when it has none).
  const vm::Proto* install(const CompiledUnit& unit);

 private:
  const Symbol* identity(const std::string& key);
  const Symbol* native(const CalleeLink& link);

  vm::Session& session_;
  std::deque<Symbol> symbols_;
  std::deque<std::string> names_;
  std::map<std::string, const Symbol*, std::less<>> byKey_;
};

}  // namespace engine::image
