// Callback-driven scan over the token scanner, keeping the chosen tokens.
#include "common/token_scan.h"

namespace common {

// Runs the lexer over the whole text in the constructor and keeps the tokens the callback chooses,
// or all of them without a callback. Afterwards the accessors only read that list, addressing
// tokens by their position among the kept ones. Positions out of range give an empty result.
TokenScan::TokenScan(std::string_view text, const TokenCallback& callback, ScanOptions options,
                     std::uint32_t initialState)
    : text_(text), state_(initialState) {
  Lexer lexer(text, options);
  // Keeping everything: room for about one token per six bytes up front.
  if (!callback) kept_.reserve(text.size() / 6 + 1);
  for (;;) {
    Token t = lexer.next();
    if (t.tok == Tok::None) break;
    Verdict v = callback ? callback(state_, t) : Verdict::KeepGo;
    // KeepStop stores the token before ending the scan, while Stop drops it.
    if (v == Verdict::KeepStop || v == Verdict::KeepGo) kept_.push_back(t);
    if (v == Verdict::KeepGo || v == Verdict::Skip) continue;
    break;  // KeepStop, Stop and anything unknown
  }
  // Read after the loop, so an early stop reports the lexer's state at that point.
  error_ = lexer.error();
  carry_ = lexer.carry();
}

Tok TokenScan::code(int i) const {
  const Token* t = info(i);
  return t ? t->tok : Tok::None;
}

const Token* TokenScan::info(int i) const {
  return i >= 0 && i < count() ? &kept_[static_cast<std::size_t>(i)] : nullptr;
}

std::string_view TokenScan::tokenText(int i) const {
  const Token* t = info(i);
  return t ? text_.substr(t->offset, t->length) : std::string_view{};
}

// Includes whatever lies between the two tokens, even text whose tokens were not kept.
std::string_view TokenScan::text(int first, int last) const {
  const Token* a = info(first);
  const Token* b = info(last);
  if (!a || !b || first > last) return {};
  return text_.substr(a->offset, b->end() - a->offset);
}

// Stops where the last token starts: with a, := and b kept from "a := b", (0, 2) gives "a := ".
std::string_view TokenScan::textBefore(int first, int last) const {
  const Token* a = info(first);
  const Token* b = info(last);
  if (!a || !b || first > last) return {};
  return text_.substr(a->offset, b->offset - a->offset);
}

int TokenScan::find(Tok tok, int from) const {
  for (int i = from < 0 ? 0 : from; i < count(); ++i)
    if (kept_[static_cast<std::size_t>(i)].tok == tok) return i;
  return -1;
}

}  // namespace common
