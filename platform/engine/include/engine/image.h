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
// 2: bodies carry their SQL statements; 3: statement and variable tables,
// the types they name and the native rows of INTERFACE callees; 4: package
// variables carry their place in their specification.
inline constexpr std::uint16_t kFormatVersion = 4;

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
// One declared in a package specification also names its place among the
// specification's declarations, where it is found again in whichever
// session loads that specification; any other is the image's own (kNoIndex).
// Images before format 4 do not tell (kUnknownPlace).
inline constexpr std::uint32_t kUnknownPlace = 0xfffffffeu;
struct GlobalRef {
  std::uint32_t package = 0;
  std::uint32_t index = 0;
  std::uint32_t specPlace = kNoIndex;
};

// A type the debugger shows and native calls convert to, as a row of the
// unit's type table. Element, key and field types index that table: below
// the type's own row, except for object types and REF, which may refer to
// themselves. A scalar's constraints are those of engine::Type.
struct TypeRow {
  std::uint8_t kind = 0;  // engine::TypeKind
  std::string name;
  std::int32_t length = -1;
  std::int32_t precision = -1;
  std::int32_t scale = -0x7fffffff - 1;
  bool hasRange = false;
  bool notNull = false;
  bool rowType = false;
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::uint32_t element = kNoIndex;
  std::uint32_t key = kNoIndex;
  std::int32_t limit = -1;
  struct FieldRow {
    std::string name;
    std::uint32_t type = kNoIndex;
  };
  std::vector<FieldRow> fields;
};

// A declaration as the debugger shows it: name, kind (engine::SymbolKind),
// type (a type table row or kNoIndex) and source line.
struct DeclRow {
  std::string name;
  std::uint8_t kind = 0;
  std::uint32_t type = kNoIndex;
  std::uint32_t line = 0;
};

// A variable of a body: its declaration, register and code range.
struct VarRow {
  DeclRow decl;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint16_t reg = 0;
};

// A parameter of a native callee: mode (engine::ParamMode) and type.
struct ParamRow {
  std::uint8_t mode = 1;
  std::uint32_t type = kNoIndex;
};

// Where a call goes: a body of the unit, or (kNoIndex) a native subprogram:
// row `nativeRow` of package `nativePackage`'s native table when an
// INTERFACE pragma binds it, else looked up by unit and name when it runs.
// A native callee keeps its parameters and result type for the conversions
// of native calls.
struct CalleeLink {
  std::uint32_t target = kNoIndex;
  std::string name;
  std::uint16_t nargs = 0;
  bool function = false;
  std::uint32_t nativeRow = kNoIndex;
  std::string nativePackage;
  std::uint32_t result = kNoIndex;
  std::vector<ParamRow> params;  // nargs of them for a native callee, else none
};

// Per body: its lexical parent, its callees' links, per exception the
// identity of a user-declared exception ("UNIT#n"; empty for numbered ones)
// and the variables the debugger shows.
struct BodyLinks {
  std::uint32_t parent = kNoIndex;
  std::vector<CalleeLink> callees;
  std::vector<std::string> exceptionKeys;
  std::vector<VarRow> vars;
};

// In `bodies`, Proto::package, initOf and packages index `packages`;
// Proto::globals index `globals`; parent, Callee::proto and symbols are null
// (see `links`).
struct CompiledUnit {
  std::string name;
  std::uint32_t main = kNoIndex;
  std::vector<PackageRef> packages;
  std::vector<GlobalRef> globals;
  std::vector<DeclRow> globalDecls;  // one per global; none in images before format 3
  std::vector<TypeRow> types;
  std::vector<std::unique_ptr<vm::Proto>> bodies;
  std::vector<BodyLinks> links;  // one per body
};

// The code reachable from `root` in `session` (calls made so far, lexical
// parents, the initialisation of the packages it uses). Not capturable:
// composite constants, package variables of no known package.
ImageStatus capture(vm::Session& session, const vm::Proto& root, CompiledUnit& out, std::string& detail);
// The same from several roots, the first the main body; the roots are the
// unit's first bodies, in the order given. No roots: an empty unit.
ImageStatus capture(vm::Session& session, std::span<const vm::Proto* const> roots, CompiledUnit& out,
                    std::string& detail);

// One unit's own code, for a unit kept without its source: the bodies
// generated from `unit` in `session` (its main body first), calls among
// them linked, calls into other units left to be found by unit and name
// where the image is installed. Two subprograms of the unit with the same
// name and number of parameters could not be told apart there: refused.
ImageStatus captureUnit(vm::Session& session, const CheckedUnit& unit, CompiledUnit& out, std::string& detail);
// Leaves out what only the debugger reads: the variables of the bodies and
// the declarations of package variables (their types stay when a native
// callee needs them).
void stripDebug(CompiledUnit& unit);

// What one unit's code adds to an image and what its debugger tables add:
// the bodies generated from the unit in the session, captured with what
// they reach, are measured against the same image with only other units'
// bodies (left empty). The debugger's part is the bodies' variable rows,
// the declarations of the unit's own package variables and the type table
// those rows name.
struct ImageSizes {
  std::uint32_t code = 0;
  std::uint32_t debug = 0;
};
ImageStatus measure(vm::Session& session, const CheckedUnit& unit, ImageSizes& out, std::string& detail);

// The image of a unit.
std::vector<std::uint8_t> flatten(const CompiledUnit& unit);

// Reads an image; on any fault `out` is left empty and the status says why
// (`detail` names the place).
ImageStatus inflate(std::span<const std::uint8_t> bytes, CompiledUnit& out, std::string& detail);

// Puts inflated units into a session. The linker owns the identities that
// stand for user-declared exceptions, package variables and native callees,
// and the declarations and types the debugger shows, so it must live as
// long as the session runs the code.
class Linker {
 public:
  explicit Linker(vm::Session& session) : session_(session) {}
  // Creates the unit's bodies in the session; answers its main body (null
  // when it has none). A package variable the session already holds (its
  // package was loaded first) is the one the image's code uses. With
  // `origin`, the bodies count as that unit's code: break locations are set
  // in them by its lines, and stops in them name it.
  const vm::Proto* install(const CompiledUnit& unit, const CheckedUnit* origin = nullptr);
  // The installed bodies of the last install, in the unit's order.
  const std::vector<vm::Proto*>& installed() const { return installed_; }

 private:
  Symbol& identity(const std::string& key, bool& made);
  const Symbol* native(const CalleeLink& link, const std::vector<const Type*>& types);
  std::vector<const Type*> types(const CompiledUnit& unit);
  void describe(Symbol& s, const DeclRow& d, const std::vector<const Type*>& types);
  std::string_view keep(std::string text);

  vm::Session& session_;
  std::deque<Symbol> symbols_;
  std::deque<std::string> names_;
  std::deque<Type> types_;
  std::deque<Node> decls_;  // carry the declarations' lines
  std::map<std::string, Symbol*, std::less<>> byKey_;
  std::vector<vm::Proto*> installed_;
};

}  // namespace engine::image
