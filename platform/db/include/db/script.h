// Splits a script into the units a command-line tool sends: SQL statements
// end with ";" outside quotes and comments; program units and anonymous
// blocks (DECLARE, BEGIN, CREATE [OR REPLACE] PROCEDURE / FUNCTION / PACKAGE /
// TYPE / TRIGGER / JAVA) end with a line holding only "/". Such a line also
// ends a statement written without its ";".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/status.h"

namespace db {

class ScriptSplitter {
 public:
  // Feeds one line (without its line end).
  void addLine(std::string_view line);
  // The next complete unit, without its terminator, if one is ready.
  std::optional<std::string> next();
  // At end of input: what is left (a statement without ";"), if anything.
  std::optional<std::string> finish();
  // Drops what was collected and not handed out: the statement a refused
  // line belonged to. The next line starts afresh.
  void discard();
  // Whether a program unit or block is being collected up to its "/".
  bool inBlock() const { return inBlock_; }

 private:
  enum class In { Code, Single, Double, Line, Block };
  void scanStatement();
  std::string buffer_;            // text not yet handed out
  std::size_t scanned_ = 0;       // how much of it scanStatement has read
  In scanIn_ = In::Code;          // and what the scan was in there
  std::vector<std::string> ready_;
  bool inBlock_ = false;          // collecting a unit up to "/"
  bool decided_ = false;          // whether the current text is a block is known
};

// Whether a text begins a program unit or anonymous block, which a script
// ends with a line holding only "/" rather than at its first ";".
bool opensBlock(std::string_view text);

// The error for line `number` of a script, longer than the `limit` bytes a
// tool takes: the line is refused with the statement it belongs to.
Status lineTooLong(std::size_t number, std::size_t limit);

}  // namespace db
