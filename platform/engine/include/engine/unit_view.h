// A plain data view of a checked unit's declarations, for describing units
// and walking their declarations without the compiler's tree: packages
// (their declarations, and for a body also its specification's),
// subprogram headings with parameters (mode, type, default) and return
// type, record fields and collection element types, each with its source
// line. Types and defaults are given as written in the source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ast.h"

namespace engine {
struct CheckedUnit;
}

namespace engine::view {

enum class DeclKind : std::uint8_t {
  Variable,
  Constant,
  Exception,
  Cursor,
  Procedure,
  Function,
  RecordType,
  CollectionType,  // TABLE OF (nested or index-by) and VARRAY
  Subtype,
  Pragma,
};

struct ParamView {
  std::string name;
  ParamMode mode = ParamMode::In;
  std::string type;
  std::string defaultText;  // empty when there is none
  std::uint32_t line = 0;
};

struct FieldView {
  std::string name;
  std::string type;
  std::string defaultText;
  bool notNull = false;
  std::uint32_t line = 0;
};

struct DeclView {
  DeclKind kind = DeclKind::Variable;
  std::string name;
  std::uint32_t line = 0;
  std::uint32_t endLine = 0;  // the line of its last token (a body's END)
  std::string type;         // variables, constants, subtypes
  std::string defaultText;  // a variable's or constant's initial value
  bool notNull = false;
  bool hasBody = false;     // subprograms: a body here (not only a heading)
  std::vector<ParamView> params;  // subprograms and cursors
  std::string returnType;         // functions, cursors with RETURN
  std::vector<FieldView> fields;  // records
  std::string elementType;        // collections
  std::string indexType;          // index-by tables
  std::string limitText;          // VARRAYs
  bool varray = false;
};

struct UnitView {
  std::string name;
  std::uint32_t kind = 0;  // UnitKind bit
  std::uint32_t line = 0;
  // A standalone subprogram's own heading.
  std::vector<DeclView> heading;
  // The unit's declarations in order: a package specification's visible
  // part, a package body's, a subprogram's or block's local declarations.
  std::vector<DeclView> declarations;
  // A package body: its specification's declarations.
  std::vector<DeclView> specDeclarations;
};

UnitView describeUnit(const CheckedUnit& unit);
// The same read off a parsed tree alone (a unit not checked): the name is a
// subprogram's own, the kind is left 0. `specTree` gives a package body its
// specification's declarations.
UnitView describeTree(const Tree& tree, const Tree* specTree = nullptr);

}  // namespace engine::view
