// Splits a script into the units a command-line tool sends: SQL statements end with ".
#include "db/script.h"

#include <algorithm>
#include <string>

#include "sql_text.h"

namespace db {

namespace {

using detail::isWord;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

enum class Start { Unknown, Block, Statement };

// Whether the text so far opens a unit or block that ends with "/".
Start startOf(std::string_view text) {
  const auto t = detail::leadingTokens(text, 6);
  if (t.empty()) return Start::Unknown;
  if (isWord(t[0], "DECLARE") || isWord(t[0], "BEGIN")) return Start::Block;
  if (!isWord(t[0], "CREATE")) return Start::Statement;
  std::size_t i = 1;
  if (i < t.size() && isWord(t[i], "OR")) {
    if (++i < t.size() && isWord(t[i], "REPLACE")) ++i;
  }
  if (i < t.size() && (isWord(t[i], "AND") || isWord(t[i], "EDITIONABLE") ||
                       isWord(t[i], "NONEDITIONABLE")))
    ++i;
  if (i >= t.size()) return Start::Unknown;
  for (std::string_view w : {"PROCEDURE", "FUNCTION", "PACKAGE", "TYPE", "TRIGGER", "JAVA"})
    if (isWord(t[i], w)) return Start::Block;
  // "CREATE AND COMPILE JAVA ...", "CREATE OR REPLACE AND RESOLVE JAVA ..."
  if (isWord(t[i], "COMPILE") || isWord(t[i], "RESOLVE")) return Start::Block;
  return Start::Statement;
}

}  // namespace

void ScriptSplitter::addLine(std::string_view line) {
  if (inBlock_) {
    if (trim(line) == "/") {
      std::string unit(trim(buffer_));
      buffer_.clear();
      scanned_ = 0;
      scanIn_ = In::Code;
      inBlock_ = decided_ = false;
      if (!unit.empty()) ready_.push_back(std::move(unit));
      return;
    }
    buffer_.append(line).append("\n");
    return;
  }
  // Outside quotes and comments a "/" line ends what was collected: a
  // statement written without its ";" goes as it stands (the database
  // reports what it lacks) rather than swallowing the statements after it.
  // A "/" with nothing before it has nothing to end.
  if (trim(line) == "/" && scanIn_ == In::Code) {
    std::string rest(trim(buffer_));
    buffer_.clear();
    scanned_ = 0;
    decided_ = false;
    if (detail::hasContent(rest)) ready_.push_back(std::move(rest));
    return;
  }
  if (!decided_) {
    // The first few words decide; a long line is not copied whole for them.
    constexpr std::size_t kHead = 4096;
    std::string head = buffer_.substr(0, kHead);
    head.append(line.substr(0, kHead - head.size()));
    const Start s = startOf(head);
    if (s == Start::Block) {
      inBlock_ = decided_ = true;
      buffer_.append(line).append("\n");
      return;
    }
    decided_ = s == Start::Statement;
  }
  buffer_.append(line).append("\n");
  scanStatement();
}

// Hands out every statement of the buffer that ends with ";" outside quotes
// and comments; what follows the last one stays.
void ScriptSplitter::scanStatement() {
  // The scan goes on where the last line's stopped, so a statement of many
  // lines is read in time linear in its length. Each line ends with "\n",
  // which starts no two-character token: the look-ahead never waits for
  // text not yet fed.
  In in = scanIn_;
  std::size_t start = 0;
  std::size_t i = scanned_;
  for (; i < buffer_.size(); ++i) {
    const char c = buffer_[i];
    const char next = i + 1 < buffer_.size() ? buffer_[i + 1] : '\0';
    switch (in) {
      case In::Code:
        if (c == '\'') in = In::Single;
        else if (c == '"') in = In::Double;
        else if (c == '-' && next == '-') in = In::Line, ++i;
        else if (c == '/' && next == '*') in = In::Block, ++i;
        else if (c == ';') {
          std::string stmt(trim(std::string_view(buffer_).substr(start, i - start)));
          if (detail::hasContent(stmt)) ready_.push_back(std::move(stmt));
          start = i + 1;
        }
        break;
      case In::Single: if (c == '\'') in = In::Code; break;  // '' reopens at once
      case In::Double: if (c == '"') in = In::Code; break;
      case In::Line: if (c == '\n') in = In::Code; break;
      case In::Block: if (c == '*' && next == '/') in = In::Code, ++i; break;
    }
  }
  scanIn_ = in;
  scanned_ = std::min(i, buffer_.size());
  if (start > 0) {
    scanned_ -= std::min(start, scanned_);
    buffer_.erase(0, start);
    decided_ = false;
    // The rest of the line may open a block.
    if (startOf(buffer_) == Start::Block) inBlock_ = decided_ = true;
    else decided_ = startOf(buffer_) == Start::Statement;
  }
}

std::optional<std::string> ScriptSplitter::next() {
  if (ready_.empty()) return std::nullopt;
  std::string s = std::move(ready_.front());
  ready_.erase(ready_.begin());
  return s;
}

void ScriptSplitter::discard() {
  buffer_.clear();
  scanned_ = 0;
  scanIn_ = In::Code;
  inBlock_ = decided_ = false;
}

bool opensBlock(std::string_view text) { return startOf(text) == Start::Block; }

Status lineTooLong(std::size_t number, std::size_t limit) {
  return fail(err::kInvalidStatement, "line " + std::to_string(number) + " is longer than " +
                                          std::to_string(limit) +
                                          " bytes: it was not run, nor the statement it belongs to");
}

std::optional<std::string> ScriptSplitter::finish() {
  std::string rest(trim(buffer_));
  buffer_.clear();
  scanned_ = 0;
  scanIn_ = In::Code;
  inBlock_ = decided_ = false;
  if (!detail::hasContent(rest)) return std::nullopt;
  return rest;
}

}  // namespace db
