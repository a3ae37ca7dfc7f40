// The declaration formatter: writes a subprogram of a unit's program tree
// back as the declaration a package specification would hold
// ("FUNCTION f (a IN NUMBER) RETURN NUMBER;"), and one parameter as
// "a IN NUMBER". The navigator's subprogram nodes and DESCRIBE both use it.
// A node of a kind the text has no place for is written "???"; a text longer
// than the caller's room is cut there without error.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }
namespace engine { struct Node; }

namespace qz {

class qzpcx;

inline constexpr common::MsgCode kQznNullNode = common::msgcode("qznxx", 1);
inline constexpr common::MsgCode kQznWrongKind = common::msgcode("qznxx", 2);

// Answers true when a type's package prefix (the package the name resolves
// to) is left out of the text: STANDARD and the session's standard
// extensions.
using QznPrefixRule = std::function<bool(std::string_view package)>;

// The prefix rule of a session: the name is looked up as a package
// specification of the current namespace; the engine's own STANDARD (when no
// unit of the session shadows it) and standard extensions are left out.
QznPrefixRule qznsessionprefixes(qzpcx& cx);

// A subprogram (declaration or body) as its declaration; names are spelled
// as in `source`, the text the tree was parsed from (upper case without
// it). `room` is the caller's buffer with its terminator: at most room - 1
// bytes are kept, cut on a character boundary. A null node pushes qznxx 1.
common::MsgCode qznsdformat(common::Env& env, const engine::Node* subprogram, std::string_view source,
                            const QznPrefixRule& prefixes, std::string& out, std::size_t room = 4096);
// One parameter: its name, mode and type.
common::MsgCode qznasformat(common::Env& env, const engine::Node* param, std::string_view source,
                            const QznPrefixRule& prefixes, std::string& out, std::size_t room = 4096);

// One subprogram of a unit: its name as the tree keeps it, its
// parameters' names as written, its kind (1 procedure, 2 function) and its
// declaration text.
struct QznSubprogram {
  std::string name;
  int kind = 1;
  std::vector<std::string> params;
  std::string declaration;
};

// The subprograms a unit's source declares in the order written: a package
// specification's visible ones, a package body's own, or a standalone
// subprogram itself. Null when the source does not parse as a unit.
// A declaration as lists show it: without its leading PROCEDURE or
// FUNCTION ("f (a IN NUMBER) RETURN NUMBER;").
std::string_view qznlisted(std::string_view declaration);

std::optional<std::vector<QznSubprogram>> qznsubprograms(common::Env& env, std::string_view source,
                                                        const QznPrefixRule& prefixes);

}  // namespace qz
