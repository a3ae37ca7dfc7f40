// A scan driven by a callback: each delivered token is shown to the callback
// with a state word the callback may change (0 at the start), and the
// callback's verdict decides whether the token is kept and whether the scan
// goes on. The kept tokens are then read by index.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "common/lexer.h"

namespace common {

enum class Verdict : std::uint8_t {
  KeepStop = 0,  // keep this token and stop
  KeepGo = 1,    // keep it and go on
  Stop = 2,      // stop without keeping it
  Skip = 3,      // pass over it and go on
};

using TokenCallback = std::function<Verdict(std::uint32_t& state, const Token& token)>;

class TokenScan {
 public:
  // Scans the text now. Without a callback every delivered token is kept.
  // A verdict outside 0..3 stops the scan. A stopped scan is no failure:
  // text after the stop is not looked at.
  explicit TokenScan(std::string_view text, const TokenCallback& callback = {}, ScanOptions options = {},
                     std::uint32_t initialState = 0);

  // 0, or kCannotScan when the text could not be scanned up to the stop;
  // the tokens kept before the failure stay readable.
  int status() const { return error_.reason == LexError::None ? 0 : kCannotScan; }
  const ScanError& error() const { return error_; }
  // The callback's state word after the last token it saw.
  std::uint32_t state() const { return state_; }
  // The construct a text piece left open (ScanOptions::openEnd).
  ScanCarry carry() const { return carry_; }

  int count() const { return static_cast<int>(kept_.size()); }
  // Code of kept token i; Tok::None out of range.
  Tok code(int i) const;
  // Kept token i; nullptr out of range.
  const Token* info(int i) const;
  // Text of kept token i; empty out of range.
  std::string_view tokenText(int i) const;
  // Text from the start of kept token first to the end of kept token last,
  // with whatever lies between; empty when the range is not valid.
  std::string_view text(int first, int last) const;
  // Text from the start of kept token first up to the start of kept token
  // last (not included).
  std::string_view textBefore(int first, int last) const;
  // Index of the first kept token at or after from with this code, or -1.
  int find(Tok tok, int from = 0) const;
  std::span<const Token> tokens() const { return kept_; }
  std::string_view source() const { return text_; }

 private:
  std::string_view text_;
  std::vector<Token> kept_;
  ScanError error_;
  std::uint32_t state_ = 0;
  ScanCarry carry_ = ScanCarry::None;
};

}  // namespace common
