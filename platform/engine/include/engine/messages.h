// The compiler's numbered messages: the catalogue (number, severity, wording)
// and the diagnostic record a compile hands back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The second number of a message.
enum class Severity : std::uint32_t {
  Error = 1,
  Warning = 2,
  Info = 3,
  Fatal = 0x7FFFFFFF,  // analysis stopped here
};

struct MessageInfo {
  int number;
  Severity severity;
  std::string_view text;
};

// Every message of the compiler, ascending by number.
std::span<const MessageInfo> messageCatalogue();
// The catalogue entry of a number; nullptr for a number the compiler never uses.
const MessageInfo* findMessage(int number);

// One message of a compile. Positions are 1-based over the whole source
// (leading piece, own text, trailing piece); line 0 / column 0 = no position.
// Columns count characters; offset is the byte offset in the whole source.
struct Diagnostic {
  int number = 0;
  std::uint32_t second = 0;  // the Severity
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t offset = 0;
  std::string text;

  // A fatal message (analysis stopped) fails the compile as an error does.
  bool isError() const {
    return second == static_cast<std::uint32_t>(Severity::Error) || second == static_cast<std::uint32_t>(Severity::Fatal);
  }
};

// "LINE:COLUMN NUMBER TEXT", as the driver prints it.
std::string formatDiagnostic(const Diagnostic& d);

// "FILE:LINE:COLUMN: NUMBER TEXT", the form editors and build tools parse.
std::string formatFileDiagnostic(std::string_view file, const Diagnostic& d);

// The messages of a compile that have a place in the source (every one but
// the closing summary), ordered by position; equal positions keep their order.
std::vector<Diagnostic> positionedMessages(std::span<const Diagnostic> all);

// The errors (fatal ones too) and warnings among messages, and the closing
// summary's text for such counts (message 0: "...: n errors, m warnings"),
// for one compile or for all the units of a file.
struct MessageCounts {
  int errors = 0;
  int warnings = 0;
  MessageCounts& operator+=(const MessageCounts& o) {
    errors += o.errors;
    warnings += o.warnings;
    return *this;
  }
};
MessageCounts countMessages(std::span<const Diagnostic> all);
std::string summaryText(const MessageCounts& counts);

}  // namespace engine
