// The compile entry's first form: parse one unit's whole source into a program
// tree and the messages found on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ast.h"
#include "engine/messages.h"

namespace engine {

struct ParseOptions {
  // Errors after which analysis stops with message 900.
  int maxErrors = 100;
  // The unit is compiled for the database (stored units): LANGUAGE bodies
  // are allowed there and refused (414) in client units.
  bool storedUnit = false;
  // Version-1 tolerance: the older language's constructs are accepted and
  // each is reported for the conversion (ParseResult::conversions).
  bool version1 = false;
};

// One version-1 construct found in tolerance mode: the conversion code, its
// position over the whole source, and the text the code carries (a name).
// Codes found while parsing: 1 CHAR(n), 2 CHAR, 3 other character type
// without length (declarations), 4 RETURN; in a function, 5 default on an
// OUT / IN OUT parameter, 8 name reserved since version 2, 25 analysis ended,
// 26 / 27 tokens skipped by recovery / analysis resumed (27 also at the start
// of every declaration and statement), 31 constraint on a parameter, return
// or cursor parameter type.
struct ConversionReport {
  int code = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t offset = 0;
  std::string text;
};

struct ParseResult {
  std::unique_ptr<Tree> tree;  // always present; root is a Unit node
  std::vector<Diagnostic> diagnostics;
  std::vector<ConversionReport> conversions;  // version-1 tolerance only

  int errorCount() const;
  bool hasErrors() const { return errorCount() > 0; }
};

// Parses leading + text + trailing as one source. The unit kind is taken from
// the text as written (a text of no known kind is read as the statements of
// an anonymous block). Positions of nodes and messages count over the whole
// source.
ParseResult parseUnit(std::string_view leading, std::string_view text, std::string_view trailing,
                      const ParseOptions& options = {});

}  // namespace engine
