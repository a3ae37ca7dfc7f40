// fuzz_textio: TEXT_IO's FPUTF formatting and GET_LINE's line reading over
// any bytes, each checked against a small model of its rules.
// First byte even: the rest is FPUTF's format and up to five texts,
// separated by NUL bytes. Odd: the rest is a file read line by line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "packages/builtin/blttextio.h"

namespace {

// "%s" takes the next text (nothing past the last), backslash n is a line
// feed, every other byte is itself.
std::string putfModel(const std::string& format, const std::vector<std::string>& texts) {
  std::string out;
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const std::string two = format.substr(i, 2);
    if (two == "%s") {
      out += next < texts.size() ? texts[next] : std::string();
      ++next;
      i += 2;
    } else if (two == "\\n") {
      out += '\n';
      i += 2;
    } else {
      out += format[i++];
    }
  }
  return out;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzzPutf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 6) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  const std::vector<std::string> texts(parts.begin() + 1, parts.end());
  check(builtin::formatPutf(parts[0], texts) == putfModel(parts[0], texts));
}

void fuzzLines(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Lines longer than the limit are rare in random bytes: stretch some.
  if (!bytes.empty() && bytes[0] == 'L') bytes.insert(1, builtin::kMaxLine - 2, 'x');
  std::FILE* f = std::tmpfile();
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  std::size_t at = 0;
  std::string_view line;
  for (;;) {
    const builtin::LineStatus st = builtin::readLine(f, line);
    if (at >= bytes.size()) {
      check(st == builtin::LineStatus::EndOfFile);
      break;
    }
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string want = bytes.substr(at, end - at);
    if (want.size() > builtin::kMaxLine) {
      check(st == builtin::LineStatus::TooLong && line == want.substr(0, builtin::kMaxLine));
      break;  // what follows a too-long line is not GET_LINE's concern
    }
    check(st == builtin::LineStatus::Ok && line == want);
    at = end + 1;
  }
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    fuzzPutf(data + 1, size - 1);
  } else {
    fuzzLines(data + 1, size - 1);
  }
  return 0;
}
