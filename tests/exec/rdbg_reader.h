// Reads the debugger's byte messages back, checking each record's layout
// as it goes: every read past the end fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rdbgfx {

struct Location {
  std::string unit, secondary, file, owner, library;
  std::uint32_t kind = 0, type = 0, line = 0, exception = 0;
};
// total is the number of children the value has, while children holds those that were sent, which
// can be fewer. text stays unset for kinds 5 and 7.
struct Value {
  int kind = 0;
  std::string name;
  std::int64_t handle = 0;
  int flag = 0;
  std::optional<std::string> text;
  std::uint32_t total = 0;
  std::vector<Value> children;
};

// Holds a reference to the bytes, so the vector must outlive the reader and stay unchanged. A read
// past the end records a failure and moves to the end, which makes done() true and stops the
// counted loops.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}
  bool done() const { return at_ == b_.size(); }
  std::uint32_t u1() { return take(1); }
  std::uint32_t u2() { return take(2); }
  std::uint32_t u4() { return take(4); }
  std::int64_t handle() {
    // Eight bytes are consumed: the high four must be zero, the low four are the handle.
    EXPECT_EQ(u4(), 0u) << "a handle's high word";
    return u4();
  }
  std::string str() {
    const std::uint32_t n = u2();
    if (at_ + n > b_.size()) {
      ADD_FAILURE() << "string past the end";
      at_ = b_.size();
      return {};
    }
    std::string s(b_.begin() + static_cast<std::ptrdiff_t>(at_), b_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return s;
  }
  Location location() {
    Location l;
    // One statement for each field, because the order of the reads is the layout.
    l.unit = str();
    l.secondary = str();
    l.file = str();
    l.owner = str();
    l.kind = u4();
    l.library = str();
    l.type = u4();
    l.line = u4();
    l.exception = u4();
    return l;
  }
  // Kinds 5 and 7 carry children; every other kind a text.
  Value value() {
    Value v;
    v.kind = static_cast<int>(u2());
    v.name = str();
    v.handle = handle();
    v.flag = static_cast<int>(u1());
    if (v.kind == 5 || v.kind == 7) {
      v.total = u4();
      const std::uint32_t sent = u4();
      // A collection of 25 must send 10 and one of 4 all 4; a record sends everything.
      if (v.kind == 7) EXPECT_EQ(sent, std::min<std::uint32_t>(v.total, 10));
      else EXPECT_EQ(sent, v.total);
      // Children may have children of their own. Testing done() keeps a wrong count from looping
      // on after the data ends.
      for (std::uint32_t i = 0; i < sent && !done(); ++i) v.children.push_back(value());
    } else {
      v.text = str();
    }
    return v;
  }
  std::vector<Value> values() {
    std::vector<Value> out;
    const std::uint32_t n = u4();
    for (std::uint32_t i = 0; i < n && !done(); ++i) out.push_back(value());
    return out;
  }
  std::vector<Location> stack() {
    std::vector<Location> out;
    const std::uint32_t n = u2();
    for (std::uint32_t i = 0; i < n && !done(); ++i) out.push_back(location());
    return out;
  }

 private:
  std::uint32_t take(int n) {
    if (at_ + static_cast<std::size_t>(n) > b_.size()) {
      ADD_FAILURE() << "read past the end";
      at_ = b_.size();
      return 0;
    }
    std::uint32_t v = 0;
    // High byte first: 01 02 gives 258.
    for (int i = 0; i < n; ++i) v = (v << 8) | b_[at_++];
    return v;
  }
  const std::vector<std::uint8_t>& b_;
  std::size_t at_ = 0;
};

// Returns the first match at the top level, without looking into children, or null. The pointer is
// valid only while the list is unchanged.
inline const Value* find(const std::vector<Value>& list, std::string_view name) {
  for (const Value& v : list)
    if (v.name == name) return &v;
  return nullptr;
}

}  // namespace rdbgfx
