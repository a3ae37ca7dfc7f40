// Shared text operations of the library, in the session character set.
#include "foundation/qzxst.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "common/env.h"
#include "common/lexer.h"
#include "nls/nls.h"

namespace qz {
namespace {

constexpr common::MsgCode code(unsigned n) { return common::msgcode("qzxst", n); }

common::MsgCode fail(common::Env& env, unsigned n) {
  env.errors().push(code(n));
  return env.errors().last();
}

// The longest start of text, at most `room` bytes, that ends on a character
// boundary.
std::size_t fitChars(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text.size();
  std::size_t n = 0;
  nls::Cursor c(text);
  while (!c.atEnd() && n + c.currentSize() <= room) {
    n += c.currentSize();
    c.next();
  }
  return n;
}

// memcpy that accepts the null data of an empty view.
void copyBytes(char* to, const char* from, std::size_t n) {
  if (n) std::memcpy(to, from, n);
}

std::size_t decimal(std::int32_t v, char (&out)[12]) {
  auto r = std::to_chars(out, out + sizeof out, v);
  return static_cast<std::size_t>(r.ptr - out);
}

}  // namespace

namespace {

// The formatting itself: the error number, 0 when the whole text fitted.
unsigned formatInto(std::span<char> buf, std::string_view format, std::span<const std::string_view> texts,
                    std::span<const std::int32_t> ints) {
  if (buf.empty()) return 4;
  const std::size_t limit = buf.size() - 1;  // L: size less the terminator
  std::size_t used = 0;
  std::size_t nextText = 0, nextInt = 0;
  unsigned err = 0;

  std::size_t p = 0;
  while (p < format.size() && err == 0) {
    if (format[p] != '%') {
      // A run of ASCII goes in one copy when all of it fits; otherwise it
      // is taken a character at a time, which finds where it must stop.
      std::size_t run = p;
      while (run < format.size() && format[run] != '%' && static_cast<unsigned char>(format[run]) < 0x80) ++run;
      if (run > p && used + (run - p) < limit) {
        copyBytes(buf.data() + used, format.data() + p, run - p);
        used += run - p;
        p = run;
        continue;
      }
      std::size_t n = nls::charSize(format.substr(p));
      if (used + n >= limit) {
        err = 4;
        break;
      }
      copyBytes(buf.data() + used, format.data() + p, n);
      used += n;
      p += n;
      continue;
    }
    ++p;
    // Optional index "[n]".
    bool indexed = false;
    std::size_t index = 0;
    if (p < format.size() && format[p] == '[') {
      ++p;
      std::size_t digits = 0;
      while (p < format.size() && format[p] >= '0' && format[p] <= '9') {
        if (index < 1000000) index = index * 10 + static_cast<std::size_t>(format[p] - '0');
        ++p;
        ++digits;
      }
      if (digits == 0 || index < 1) {
        err = 2;
        break;
      }
      if (p >= format.size() || format[p] != ']') {
        err = 1;
        break;
      }
      ++p;
      indexed = true;
    }
    if (p >= format.size()) {
      err = 5;
      break;
    }
    char d = format[p++];
    if (d == 's') {
      std::size_t arg = indexed ? index - 1 : nextText;
      if (arg >= texts.size()) {
        err = 3;
        break;
      }
      if (!indexed) ++nextText;
      std::string_view t = texts[arg];
      std::size_t n = fitChars(t, limit - used);
      copyBytes(buf.data() + used, t.data(), n);
      used += n;
      if (n < t.size()) err = 4;
    } else if (d == 'd') {
      std::size_t arg = indexed ? index - 1 : nextInt;
      if (arg >= ints.size()) {
        err = 3;
        break;
      }
      if (!indexed) ++nextInt;
      char digits[12];
      std::size_t n = decimal(ints[arg], digits);
      if (n > limit - used) {
        err = 4;
        break;
      }
      copyBytes(buf.data() + used, digits, n);
      used += n;
    } else if (d == '%') {
      if (used + 1 >= limit) {
        err = 4;
        break;
      }
      buf[used++] = '%';
    } else {
      err = 5;  // any other character, a multi-byte one included
    }
  }
  buf[used] = '\0';
  return err;
}

}  // namespace

common::MsgCode qzxstprintf(common::Env& env, std::span<char> buf, std::string_view format,
                            std::span<const std::string_view> texts,
                            std::span<const std::int32_t> ints) {
  const unsigned err = formatInto(buf, format, texts, ints);
  return err ? fail(env, err) : 0;
}

common::MsgCode qzxstprintf(common::Env& env, std::string& out, std::size_t size,
                            std::string_view format, std::span<const std::string_view> texts,
                            std::span<const std::int32_t> ints) {
  // Most texts are short: a first try in a small room spares clearing a
  // large one. Only a text that did not fit is formatted again.
  constexpr std::size_t kFirstRoom = 256;
  if (size > kFirstRoom) {
    char first[kFirstRoom];
    const unsigned err = formatInto(first, format, texts, ints);
    if (err != 4) {
      out.assign(first);
      return err ? fail(env, err) : 0;
    }
  }
  out.assign(size, '\0');
  const unsigned err = formatInto(std::span<char>(out.data(), out.size()), format, texts, ints);
  out.resize(size ? std::strlen(out.c_str()) : 0);
  return err ? fail(env, err) : 0;
}

common::MsgCode qzxstsb4(common::Env& env, std::string& out, std::size_t size, std::int32_t value) {
  char digits[12];
  std::size_t n = decimal(value, digits);
  if (n + 1 > size) {
    out.clear();
    return fail(env, 4);
  }
  out.assign(digits, n);
  return 0;
}

common::MsgCode qzxstappend(common::Env& env, qzxstcursor& cursor, std::string_view text) {
  std::size_t len = cursor.buffer.size();
  std::size_t room = len > cursor.used + 2 ? len - cursor.used - 2 : 0;
  std::size_t n = fitChars(text, room);
  copyBytes(cursor.buffer.data() + cursor.used, text.data(), n);
  cursor.used += n;
  return n < text.size() ? fail(env, 4) : 0;
}

int qzxstfindspace(common::Env&, std::string_view text) {
  for (nls::Cursor c(text); !c.atEnd(); c.next())
    if (nls::isSpace(c.current())) return 1;
  return 0;
}

bool qzxstissql(common::Env& env, const char* text) {
  return text != nullptr && qzxstissql(env, std::string_view(text));
}

bool qzxstissql(common::Env&, std::string_view text) { return qzxstissql(text); }

bool qzxstissql(std::string_view text) {
  if (text.empty()) return false;
  common::Lexer lexer(text);
  common::Token first = lexer.next();
  if (lexer.status() != 0 || first.tok != common::Tok::Identifier) return false;
  // One token that covers the whole text: no blanks, comments or second token.
  if (first.offset != 0 || first.length != text.size()) return false;
  return nls::isAllUpper(text);
}

void qzxststrpblnks(common::Env&, std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (nls::Cursor c(text); !c.atEnd(); c.next())
    if (!nls::isSpace(c.current())) out.append(c.rest().substr(0, c.currentSize()));
}

common::MsgCode qzxstreplace(common::Env&, std::string& result, std::string_view source,
                             std::size_t start, std::size_t end, std::string_view replacement) {
  if (end < start) end = start;
  std::size_t b1 = nls::bytesOfChars(source, start);
  std::size_t b2 = nls::bytesOfChars(source.substr(b1), end - start);
  std::string out;
  out.reserve(source.size() - b2 + replacement.size());
  out.append(source.substr(0, b1));
  out.append(replacement);
  out.append(source.substr(b1 + b2));
  result = std::move(out);
  return 0;
}

// The three-way look-ahead compares suffixes of the lists: a comparison from
// (i, j) answers "no difference" exactly when A[i..] equals B[j..], and that
// can only hold on the one diagonal where both suffixes are equally long. So
// the suffix equalities of that diagonal are worked out once (linear time),
// and the last look-ahead, which only moves along B, becomes a loop.
common::MsgCode qzxstldiff1(common::Env&, std::span<const std::string> a,
                            std::span<const std::string> b, std::size_t i, std::size_t j,
                            int& kind, std::size_t& ia, std::size_t& ib) {
  const std::size_t n = a.size(), m = b.size();
  if (i > n) i = n;
  if (j > m) j = m;

  // sameTail[k] for k on the diagonal: A[k..] == B[k + m - n ..].
  std::vector<char> sameTail;
  bool tailsReady = false;
  auto equalTails = [&](std::size_t x, std::size_t y) -> bool {
    if (n - x != m - y) return false;
    if (!tailsReady) {
      sameTail.assign(n + 1, 0);
      sameTail[n] = 1;
      std::size_t first = m >= n ? 0 : n - m;
      for (std::size_t k = n; k-- > first;)
        sameTail[k] = sameTail[k + 1] && a[k] == b[k + m - n];
      tailsReady = true;
    }
    return sameTail[x] != 0;
  };

  for (;;) {
    while (i < n && j < m && a[i] == b[j]) ++i, ++j;
    ia = i;
    ib = j;
    if (i == n && j == m) {
      kind = kLdiffSame;
    } else if (i == n) {
      kind = m == 1 ? kLdiffWhole : kLdiffAdded;
      if (kind == kLdiffAdded) ib = m - 1;
    } else if (j == m) {
      kind = n == 1 ? kLdiffWhole : kLdiffRemoved;
      if (kind == kLdiffRemoved) ia = n - 1, ib = m;
    } else if (equalTails(i + 1, j + 1)) {
      kind = kLdiffReplaced;
    } else if (equalTails(i + 1, j)) {
      kind = kLdiffRemoved;
    } else if (equalTails(i, j + 1)) {
      kind = kLdiffAdded;
    } else {
      ++j;  // the kind is that of the comparison from (i, j + 1)
      continue;
    }
    return 0;
  }
}

}  // namespace qz
