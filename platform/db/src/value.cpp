// A value crossing the statement interface: NULL, integer, real, text, raw bytes or an exact NUMBER.
#include "db/value.h"

#include <charconv>
#include <cstdio>

namespace db {

// Renders whichever alternative the value holds through one overload per type; NULL and an empty
// string both come out empty, so the text alone can't tell them apart.
std::string toText(const Value& v) {
  struct Visitor {
    std::string operator()(const Null&) const { return {}; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const {
      char buf[64];
      // Writes the shortest digits that read back as the same double, with no terminator, so r.ptr
      // marks the end.
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const core::Number& n) const { return n.toText(); }
    std::string operator()(const Bytes& b) const {
      static constexpr char hex[] = "0123456789ABCDEF";
      std::string out;
      out.reserve(b.size() * 2);
      // Taken as unsigned so that both indexes stay within 0 to 15; byte 0x1F gives "1", then "F".
      for (unsigned char c : b) {
        out += hex[c >> 4];
        out += hex[c & 15];
      }
      return out;
    }
  };
  return std::visit(Visitor{}, v);
}

}  // namespace db
