// The compile entry's first form: parse one unit's whole source into a program
// tree and the messages found on the way.
#pragma once

#include <cstdint>
#include <memory>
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
};

struct ParseResult {
  std::unique_ptr<Tree> tree;  // always present; root is a Unit node
  std::vector<Diagnostic> diagnostics;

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
