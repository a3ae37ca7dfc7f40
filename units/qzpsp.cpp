// What a unit's source text says about itself, read from its first tokens without compiling it: its kind.
#include "units/qzpsp.h"

#include <algorithm>
#include <array>

#include "common/env.h"
#include "common/token_scan.h"
#include "nls/nls.h"

namespace qz {

namespace {

using common::Token;
using common::Verdict;

// Token roles the analysers test.
enum : std::uint32_t {
  // These values are matched whole against Token::tok, so each one has to equal the code the
  // scanner gives that token.
  kFunction = 0x480000f5,
  kProcedure = 0x5000020d,
  kPackage = 0x490001e7,
  kType = 0x480002d5,
  kBody = 0x4800003a,
  kBegin = 0x50000030,
  kDeclare = 0x500000a5,
  kJavaClass = 0x41000060,
  kJava = 0x48000134,
  kJavaSource = 0x40000278,
  kIs = 0x90000131,
  kTerminator = 0x24800349,
  kOpen = 0x24800336,
  kClose = 0x24800346,
  kSeparator = 0x2480031b,
  kDot = 0x24800340,
  kReturn = 0x49000236,
  kIn = 0x90000113,
  kOut = 0x080001e3,
  kAfterParamName = 0x24800317,
};
// Tokens that every step function and the parameter loop pass over before looking at their state,
// so they may stand between any two tokens of a header.
constexpr std::array<std::uint32_t, 4> kLayout = {0x2480031c, 0x2400031d, 0x2400032a, 0x2400032b};
// Words the kind scan tolerates before the unit word. The name, owner, specification and return
// type scans have no such list: there the first token that is not layout must already be a unit
// word.
constexpr std::array<std::uint32_t, 11> kPrefixWords = {
    0x90000017, 0x9000008d, 0x900001db, 0x91000210, 0x01000007, 0x010000e3,
    0x40000073, 0x400001a7, 0x40000231, 0x4200022d, 0x480000ee};

std::uint32_t code(const Token& t) { return static_cast<std::uint32_t>(t.tok); }
bool isLayout(std::uint32_t c) { return std::find(kLayout.begin(), kLayout.end(), c) != kLayout.end(); }
bool isUnitWord(std::uint32_t c) {
  return c == kFunction || c == kProcedure || c == kPackage || c == kType;
}

// The kind scan. States: 0 before the unit word, 1 after it, 2 in the
// header, 3 and above inside (nested) parentheses of the header, and a
// separate state for the word that may stand before the Java source word.
constexpr std::uint32_t kJavaState = 0x40000000;
// Keeps at most two tokens for scanKind: the word that opens the unit, then either the body marker
// or the token that ends the header. For "function f(a number);" these are the function word and
// the terminator; with a body following, the second is the "is" token instead.
Verdict kindStep(std::uint32_t& s, const Token& t) {
  std::uint32_t c = code(t);
  if (isLayout(c)) return Verdict::Skip;
  if (s == 0) {
    if (isUnitWord(c) || c == kBegin || c == kDeclare) {
      s = 1;
      return Verdict::KeepGo;
    }
    if (c == kJavaClass) return Verdict::KeepStop;
    if (c == kJavaSource) return Verdict::KeepStop;
    if (std::find(kPrefixWords.begin(), kPrefixWords.end(), c) != kPrefixWords.end())
      return Verdict::Skip;
    if (c == kJava) {
      s = kJavaState;
      return Verdict::Skip;
    }
    return Verdict::Stop;
  }
  if (s == kJavaState) return c == kJavaSource ? Verdict::KeepStop : Verdict::Stop;
  if (s == 1) {
    // The body marker counts only directly after the unit word. Any other token here is taken as
    // the name and passed over, and the search for the end of the header begins.
    if (c == kBody) return Verdict::KeepStop;
    s = 2;
    return Verdict::Skip;
  }
  if (s == 2) {
    if (c == kOpen) {
      s = 3;
      return Verdict::Skip;
    }
    // Reached only outside parentheses, so the token kept here really closes the header and tells
    // a bare specification from a subprogram with a body.
    if (c == kTerminator || c == kIs) return Verdict::KeepStop;
    return Verdict::Skip;
  }
  // Inside parentheses: nesting is followed, so that a default value with
  // a call does not end the parameter list early.
  if (c == kOpen) ++s;
  else if (c == kClose) s = s == 3 ? 2 : s - 1;
  return Verdict::Skip;
}

// The name scan: the token after the unit word (and its body marker).
Verdict nameStep(std::uint32_t& s, const Token& t) {
  std::uint32_t c = code(t);
  if (isLayout(c)) return Verdict::Skip;
  if (s == 0) {
    if (!isUnitWord(c)) return Verdict::Stop;
    s = 1;
    return Verdict::Skip;
  }
  if (s == 1 && c == kBody) {
    s = 2;
    return Verdict::Skip;
  }
  // Whatever token comes first after the unit word and an optional body marker is kept as the
  // name, and the scan ends there, so callers need only look at token 0.
  return Verdict::KeepStop;
}

// A name token by the name rules: quoted names lose their quotes, others
// are upper-cased.
std::string nameOf(std::string_view token) {
  if (!token.empty() && token.front() == '"') {
    // Both outer quotes are cut off by position. A token that is just one quote has no second one
    // to cut and gives an empty name.
    std::string_view inner = token.size() >= 2 ? token.substr(1, token.size() - 2) : token.substr(1);
    std::string out;
    // "" inside a quoted name stands for one quote.
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
  }
  return nls::toUpper(token);
}

// A line typed at the prompt is classified by the interpreter, the
// evaluator and the unit record in turn; the answers for the last short text
// are kept, so the same bytes are scanned once.
struct LastText {
  std::string text;
  bool known = false;
  std::uint32_t kind = 0;
  // Set once the name scan has run, even if it found nothing; an empty name below then means "no
  // name" rather than "not scanned yet".
  bool named = false;
  std::optional<std::string> name;  // the name as written, before any size check
};
// One slot per thread, so it needs no lock.
thread_local LastText tLast;
// Longer texts are scanned afresh on each call and leave the slot as it was.
constexpr std::size_t kKeptText = 1024;

// Gives the slot for this text, or null when the text is too long to keep. Kind and name are
// filled in separately by qzpsptype and qzpspname, whichever is asked first.
LastText* lastFor(std::string_view text) {
  if (text.size() > kKeptText) return nullptr;
  // The bytes are compared, not the address, since a caller may reuse its buffer for other text. A
  // new text replaces the whole record, so neither answer of the previous text can survive.
  if (tLast.text != text) {
    tLast = LastText{};
    tLast.text.assign(text);
  }
  return &tLast;
}

std::uint32_t scanKind(std::string_view text) {
  common::TokenScan scan(text, kindStep);
  if (scan.status() != 0 || scan.count() == 0) return 1;
  std::uint32_t f = static_cast<std::uint32_t>(scan.code(0));
  // Stays 0 when the text ends before a body marker or header end was met. A function or procedure
  // then counts as one with a body (0x20 or 0x80), a package or type as a specification (0x4 or
  // 0x400).
  std::uint32_t sec = scan.count() > 1 ? static_cast<std::uint32_t>(scan.code(1)) : 0;
  switch (f) {
    case kBegin:
    case kDeclare: return 0x2;
    case kPackage: return sec == kBody ? 0x8 : 0x4;
    case kProcedure: return sec == kTerminator ? 0x40 : 0x80;
    case kFunction: return sec == kTerminator ? 0x10 : 0x20;
    case kType: return sec == kBody ? 0x800 : 0x400;
    case kJavaSource: return 0x2000;
    case kJavaClass: return 0x1000;
    default: return 1;
  }
}

std::optional<std::string> scanName(std::string_view text) {
  common::TokenScan scan(text, nameStep);
  if (scan.status() != 0 || scan.count() == 0) return std::nullopt;
  return nameOf(scan.tokenText(0));
}

}  // namespace

// Null text and unrecognised text both give 1; only null text also pushes a message.
std::uint32_t qzpsptype(common::Env& env, std::optional<std::string_view> text) {
  if (!text) {
    env.errors().push(kQzpspNoText);
    return 1;
  }
  LastText* last = lastFor(*text);
  if (!last) return scanKind(*text);
  if (!last->known) {
    last->kind = scanKind(*text);
    last->known = true;
  }
  return last->kind;
}

std::optional<std::string> qzpspname(common::Env& env, std::optional<std::string_view> text,
                                     std::optional<std::size_t> room) {
  if (!text) {
    env.errors().push(kQzpspNoText);
    return std::nullopt;
  }
  std::optional<std::string> written;
  if (LastText* last = lastFor(*text)) {
    if (!last->named) {
      last->name = scanName(*text);
      last->named = true;
    }
    // A copy, so that moving the name out below leaves the kept answer intact for the next call.
    written = last->name;
  } else {
    written = scanName(*text);
  }
  if (!written) return std::nullopt;
  std::string name = std::move(*written);
  // Checked on each call and not stored with the name, because room differs between callers. Sizes
  // are in bytes after the quotes are removed: a 12-byte name fails with room 10 although it is
  // within 30.
  if (name.size() > 30 || (room && name.size() > *room)) {
    env.errors().push(kQzpspLongName, {name});
    return std::nullopt;
  }
  return name;
}

// Returns 0 with both strings empty when the text names nothing, so a caller has to test name as
// well as the code.
common::MsgCode qzpspownername(common::Env& env, std::optional<std::string_view> text,
                               std::string& owner, std::string& name, std::size_t ownerRoom,
                               std::size_t nameRoom) {
  owner.clear();
  name.clear();
  if (!text) {
    env.errors().push(kQzpspNoText);
    return kQzpspNoText;
  }
  auto step = [](std::uint32_t& s, const Token& t) {
    std::uint32_t c = code(t);
    if (isLayout(c)) return Verdict::Skip;
    switch (s) {
      case 0:
        if (!isUnitWord(c)) return Verdict::Stop;
        s = 1;
        return Verdict::Skip;
      case 1:
        if (c == kBody) return Verdict::Skip;
        s = 2;
        return Verdict::KeepGo;
      case 2:
        // Without a dot the scan ends with one kept token, which is the name. With a dot the part
        // after it is kept too, and the first token turns out to be the owner: "procedure a.b"
        // gives A and B, "procedure b" gives an empty owner and B.
        if (c != kDot) return Verdict::Stop;
        s = 3;
        return Verdict::Skip;
      default: return Verdict::KeepStop;
    }
  };
  common::TokenScan scan(*text, step);
  if (scan.status() != 0 || scan.count() == 0) return 0;
  std::string o, n;
  if (scan.count() >= 2) {
    o = nameOf(scan.tokenText(0));
    n = nameOf(scan.tokenText(1));
  } else {
    n = nameOf(scan.tokenText(0));
  }
  // Both parts are checked before either is handed out, so a failure never leaves the caller with
  // an owner but no name.
  for (const std::string* part : {&o, &n}) {
    std::size_t roomFor = part == &o ? ownerRoom : nameRoom;
    if (part->size() > 30 || part->size() > roomFor) {
      env.errors().push(kQzpspLongName, {*text});
      return kQzpspLongName;
    }
  }
  owner = std::move(o);
  name = std::move(n);
  return 0;
}

// Finds the name with nameStep and splices the text around its byte offsets, so everything outside
// the name, layout included, stays as written. "function f return number" with owner HR and new
// name G becomes "function HR.G return number".
common::MsgCode qzpspaddowner(common::Env& env, std::optional<std::string_view> text,
                              std::optional<std::string_view> owner,
                              std::optional<std::string_view> newName,
                              std::optional<std::string>& out) {
  out.reset();
  if (!text) {
    env.errors().push(kQzpspNoText);
    return kQzpspNoText;
  }
  common::TokenScan scan(*text, nameStep);
  if (scan.status() != 0 || scan.count() == 0) return 0;
  const Token& t = *scan.info(0);
  std::string r;
  r.reserve(text->size() + 10 + (owner ? owner->size() : 0) + (newName ? newName->size() : 0));
  r.append(text->substr(0, t.offset));
  if (owner) {
    r.append(*owner);
    r += '.';
  }
  if (newName) {
    r.append(*newName);
    // Continues after the old name, which is thereby dropped; the other branch continues from its
    // start and keeps it.
    r.append(text->substr(t.end()));
  } else {
    r.append(text->substr(t.offset));
  }
  out = std::move(r);
  return 0;
}

// Keeps the header tokens up to, but not including, the terminator or "is" token, then cuts the
// text they span and adds its own semicolon. Both forms of a subprogram therefore give a
// specification with the same ending.
std::optional<std::string> qzpspspec(common::Env& env, std::optional<std::string_view> text,
                                     std::optional<std::size_t> room) {
  if (!text) {
    env.errors().push(kQzpspNoText);
    return std::nullopt;
  }
  auto step = [](std::uint32_t& s, const Token& t) {
    std::uint32_t c = code(t);
    if (isLayout(c)) return Verdict::Skip;
    if (s == 0) {
      if (c != kFunction && c != kProcedure) return Verdict::Stop;
      s = 1;
      return Verdict::KeepGo;
    }
    if (s == 1) {
      if (c == kOpen) {
        s = 2;
        return Verdict::KeepGo;
      }
      if (c == kBody) return Verdict::Skip;
      // Tested only in state 1, outside parentheses, so neither token can end the header from
      // within the parameter list.
      if (c == kIs || c == kTerminator) return Verdict::Stop;
      return Verdict::KeepGo;
    }
    // States from 2 up count open parentheses. For "f(a number := g(1))" the state runs 1, 2, 3,
    // 2, 1, and the header end is looked for again after the last one.
    if (c == kClose) --s;
    else if (c == kOpen) ++s;
    return Verdict::KeepGo;
  };
  common::TokenScan scan(*text, step);
  if (scan.status() != 0 || scan.count() == 0) return std::nullopt;
  std::string spec(scan.text(0, scan.count() - 1));
  spec += ';';
  // The extra 1 is the caller's terminator: a specification of 20 bytes, semicolon included, needs
  // a room of 21.
  if (room && spec.size() + 1 > *room) {
    env.errors().push(kQzpspSmall);
    return std::nullopt;
  }
  return spec;
}

// Null without a message when the text is not a function or has no return type; too little room
// pushes one.
std::optional<std::string> qzpspreturntype(common::Env& env, std::optional<std::string_view> text,
                                           std::optional<std::size_t> room) {
  if (!text) {
    env.errors().push(kQzpspNoText);
    return std::nullopt;
  }
  auto step = [](std::uint32_t& s, const Token& t) {
    std::uint32_t c = code(t);
    if (isLayout(c)) return Verdict::Skip;
    switch (s) {
      case 0:
        if (c != kFunction) return Verdict::Stop;
        s = 1;
        return Verdict::Skip;
      case 1:
        // State 3 and above is the parameter list, where a return word has no effect; the matching
        // close leads back to state 1.
        if (c == kOpen) s = 3;
        else if (c == kReturn) s = 2;
        return Verdict::Skip;
      case 2:
        if (c == kIs || c == kTerminator) return Verdict::Stop;
        return Verdict::KeepGo;
      default:
        if (c == kOpen) ++s;
        else if (c == kClose) s = s == 3 ? 1 : s - 1;
        return Verdict::Skip;
    }
  };
  common::TokenScan scan(*text, step);
  if (scan.status() != 0 || scan.count() == 0) return std::nullopt;
  std::string r;
  // The kept tokens are joined with nothing between them, so "number ( 5 )" comes out as
  // "number(5)".
  for (int i = 0; i < scan.count(); ++i) r.append(scan.tokenText(i));
  if (room && r.size() > *room) {
    env.errors().push(kQzpspSmall);
    return std::nullopt;
  }
  return r;
}

std::optional<std::vector<qzpspparm>> qzpspparams(common::Env& env,
                                                  std::optional<std::string_view> text) {
  if (!text) {
    env.errors().push(kQzpspScanner);
    return std::nullopt;
  }
  common::TokenScan scan(*text);
  if (scan.status() != 0) {
    env.errors().push(kQzpspNotHeader);
    return std::nullopt;
  }
  std::vector<qzpspparm> list;
  // States: 0 expects the unit word, 1 looks for the parameter list, 2 takes a parameter name, 3
  // allows one optional token after it, 4 reads mode words up to the datatype, 5 reads on to the
  // end of the parameter. depth counts open parentheses, 1 being the list itself.
  int state = 0, depth = 0;
  qzpspparm cur;
  // The datatype is held as a byte range of the text and copied only in finish, because later dots
  // can still lengthen it.
  std::size_t dtStart = 0, dtLen = 0;
  auto finish = [&] {
    cur.datatype.assign(text->substr(dtStart, dtLen));
    list.push_back(std::move(cur));
    cur = {};
  };
  const auto toks = scan.tokens();
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    std::uint32_t c = code(t);
    if (isLayout(c)) continue;
    switch (state) {
      case 0:
        if (c != kFunction && c != kProcedure) {
          env.errors().push(kQzpspNotHeader);
          return std::nullopt;
        }
        state = 1;
        break;
      case 1:
        if (c == kOpen) {
          ++depth;
          state = 2;
        } else if (c == kTerminator || c == kIs) {
          // A header without parameters gives an empty list, unlike the null returned for text
          // that is not a header.
          return list;
        }
        break;
      case 2:
        cur = {};
        cur.name.assign(text->substr(t.offset, t.length));
        // 5 marks that no mode word has been seen; it becomes 1 (in) when the datatype starts, so
        // it does not reach the list.
        cur.mode = 5;
        state = 3;
        break;
      case 3:
        state = 4;
        if (c == kAfterParamName) break;
        [[fallthrough]];
      case 4:
        if (c == kIn) {
          // The two words combine in either order: "in out" goes 5, 1, 3 and "out in" goes 5, 2,
          // 3.
          cur.mode = cur.mode == 2 ? 3 : 1;
        } else if (c == kOut) {
          cur.mode = cur.mode == 1 ? 3 : 2;
        } else {
          dtStart = t.offset;
          dtLen = t.length;
          if (cur.mode == 5) cur.mode = 1;
          state = 5;
        }
        break;
      case 5:
        if (c == kDot) {
          // The dot and the token after it extend the datatype.
          std::size_t j = i + 1;
          while (j < toks.size() && isLayout(code(toks[j]))) ++j;
          if (j < toks.size()) {
            // Measured from the start of the datatype, so a chain such as a.b.c grows in two steps
            // and keeps any layout written around its dots.
            dtLen = toks[j].end() - dtStart;
            // The joined token is consumed here and is not looked at again as a separator or
            // parenthesis.
            i = j;
          }
        } else if (c == kOpen) {
          // Raises the depth above 1, so separators inside a length or a call in a default value
          // do not end the parameter. The length itself is not added to the datatype: "number(5)"
          // is listed as "number".
          ++depth;
        } else if ((c == kSeparator || c == kTerminator) && depth == 1) {
          finish();
          state = 2;
        } else if (c == kClose) {
          if (--depth == 0) {
            finish();
            return list;
          }
        }
        break;
    }
  }
  // The text ended before the list was closed: the parameters finished so far are returned, and
  // one still being read is left out.
  return list;
}

// Walks both texts in step and skips white space before each comparison, so spacing does not count
// even where only one side has it: "a b" equals "ab". Letter case is ignored inside quotes as
// well.
int qzpspdifferent(common::Env&, std::string_view a, std::string_view b) {
  nls::Cursor ca(a), cb(b);
  auto skip = [](nls::Cursor& c) {
    while (!c.atEnd() && nls::isSpace(c.current())) c.next();
  };
  for (;;) {
    skip(ca);
    skip(cb);
    // Tested after the skipping, so trailing white space on one side makes no difference; the
    // texts match only if both run out together.
    if (ca.atEnd() || cb.atEnd()) return ca.atEnd() && cb.atEnd() ? 0 : 1;
    if (nls::toUpper(ca.current()) != nls::toUpper(cb.current())) return 1;
    ca.next();
    cb.next();
  }
}

}  // namespace qz
