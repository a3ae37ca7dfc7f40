// The frames of the Java controller, byte for byte (little-endian): u32 L.
#include "packages/qzpjm.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/msgcode.h"

namespace qz {

namespace {

// Little-endian on every host: the frames fix the byte order.
template <class T>
void putLe(std::vector<std::uint8_t>& b, T v) {
  // The memcpy takes the value's bit pattern as it stands, so the same path serves integers, float
  // and double; only a big-endian host has to turn the bytes round.
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
  b.insert(b.end(), raw, raw + sizeof(T));
}

// A forward-only cursor over one reply. Each read goes through take, which checks the bounds
// before it copies and keeps pos_ at or below data_.size(); a short frame ends in an exception,
// not in a partial value.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  template <class T>
  T get() {
    T v;
    take(&v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
      auto* p = reinterpret_cast<std::uint8_t*>(&v);
      std::reverse(p, p + sizeof(T));
    }
    return v;
  }
  std::optional<std::string> text() {
    // A zero count stands alone with no terminator after it, so null and empty both come back as
    // nullopt. Otherwise the field takes n + 3 bytes: "hi" is 02 00 68 69 00, and the last byte is
    // checked but not returned.
    const auto n = get<std::uint16_t>();
    if (n == 0) return std::nullopt;
    std::string s(n, '\0');
    take(s.data(), n);
    if (get<std::uint8_t>() != 0) qzpjvthrowtext(9, "a text field of the reply is not terminated");
    return s;
  }
  qzpjvvalue value(std::uint32_t type) {
    qzpjvvalue v;
    v.type = static_cast<std::uint8_t>(type);
    // The switch tests the full 32-bit code, not the byte kept in v.type. Code 256 would narrow to
    // 0, the code of an object, but it reaches the default here and throws.
    switch (type) {
      case kJObject:
      case kJId: v.ref = get<std::uint32_t>(); break;
      case kJString: v.text = text(); break;
      case kJBoolean: v.z = get<std::uint8_t>() != 0; break;
      case kJByte: v.b = get<std::int8_t>(); break;
      case kJChar: v.c = get<std::uint16_t>(); break;
      case kJShort: v.s = get<std::int16_t>(); break;
      case kJInt: v.i = get<std::int32_t>(); break;
      case kJLong: v.j = get<std::int64_t>(); break;
      case kJFloat: v.f = get<float>(); break;
      case kJDouble: v.d = get<double>(); break;
      case kJVoid: break;
      default: qzpjvthrowtext(9, "the reply holds a value of type " + std::to_string(type) + ", which has no encoding");
    }
    return v;
  }
  bool done() const { return pos_ == data_.size(); }

 private:
  void take(void* out, std::size_t n) {
    // Comparing with the bytes left cannot wrap, since pos_ never passes the end; a sum pos_ + n
    // could.
    if (n > data_.size() - pos_) qzpjvthrowtext(9, "the reply ends before its fields do");
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
  }
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace

// Must come before any field, because finish overwrites the first four bytes of the buffer with
// the length.
void qzpjmwriter::init(std::uint32_t type, std::uint8_t header) {
  buf_.clear();
  putLe<std::uint32_t>(buf_, 0);  // L, filled by finish
  putLe(buf_, type);
  buf_.push_back(header);
}

void qzpjmwriter::bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  buf_.insert(buf_.end(), b, b + n);
}
void qzpjmwriter::u16(std::uint16_t v) { putLe(buf_, v); }
void qzpjmwriter::u32(std::uint32_t v) { putLe(buf_, v); }
void qzpjmwriter::u64(std::uint64_t v) { putLe(buf_, v); }

void qzpjmwriter::text(std::string_view s) {
  if (s.empty()) {
    u16(0);
    return;
  }
  // The count is 16 bits wide: without this check a text of 65536 bytes would announce a length of
  // 0 and the reader would take its bytes for the next fields.
  if (s.size() > 0xFFFF) {
    qzpjvthrowtext(4, "a text of " + std::to_string(s.size()) + " bytes is too long for the Java controller (at most 65535)");
  }
  u16(static_cast<std::uint16_t>(s.size()));
  bytes(s.data(), s.size());
  buf_.push_back(0);
}

void qzpjmwriter::value(const qzpjvvalue& v, bool tagged) {
  if (tagged) u32(v.type);
  switch (v.type) {
    case kJObject:
    case kJId:
      // References of the controller are 32 bits; a larger id was never one
      // of its references.
      if (v.ref > 0xFFFFFFFFu) qzpjvthrow(2, 1);
      u32(static_cast<std::uint32_t>(v.ref));
      break;
    case kJString: nullableText(v.text); break;
    case kJBoolean: u8(v.z ? 1 : 0); break;
    case kJByte: u8(static_cast<std::uint8_t>(v.b)); break;
    case kJChar: u16(v.c); break;
    case kJShort: u16(static_cast<std::uint16_t>(v.s)); break;
    case kJInt: u32(static_cast<std::uint32_t>(v.i)); break;
    case kJLong: u64(static_cast<std::uint64_t>(v.j)); break;
    case kJFloat: putLe(buf_, v.f); break;
    case kJDouble: putLe(buf_, v.d); break;
    case kJVoid: break;
    default: qzpjvthrowtext(9, "value type " + std::to_string(v.type) + " has no encoding");
  }
}

// A null list goes as a count of 0, just like a list of capacity 0.
void qzpjmwriter::arglist(const qzpjvarglist* list) {
  if (!list) {
    u16(0);
    return;
  }
  u16(list->capacity);
  for (const qzpjvvalue& v : list->values) value(v, false);
  for (std::size_t k = list->values.size(); k < list->capacity; ++k) u32(0);
}

void qzpjmwriter::arglist(const qzpjvarglist* list, std::span<const qzpjvsigtype> params) {
  // Without one parameter per slot the types of the unfilled slots are unknown, so they go as four
  // zero bytes each.
  if (!list || list->capacity != params.size()) {
    arglist(list);
    return;
  }
  u16(list->capacity);
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (k < list->values.size()) {
      value(list->values[k], false);
      continue;
    }
    // With parameters int, long and text and only the int filled, the long goes as eight zero
    // bytes and the text as two. Four bytes for each would shift whatever the controller reads
    // next.
    qzpjvvalue zero;
    zero.type = params[k].kind;  // a reference: object 0; a text: the empty field (null)
    value(zero, false);
  }
}

// L leaves out its own four bytes: a request with no payload holds 9 bytes and gets L = 5. The
// span points into the writer's buffer, so it must be used before the next init or write.
std::span<const std::uint8_t> qzpjmwriter::finish() {
  const std::uint32_t l = static_cast<std::uint32_t>(buf_.size() - 4);
  std::vector<std::uint8_t> head;
  putLe(head, l);
  std::memcpy(buf_.data(), head.data(), 4);
  return buf_;
}

qzpjmreply qzpjmgetreply(std::span<const std::uint8_t> frame) {
  Reader r(frame);
  qzpjmreply out;
  out.status = r.get<std::uint32_t>();
  out.header = r.get<std::uint8_t>();
  switch (out.status) {
    case kJmValue: out.value = r.value(r.get<std::uint32_t>()); break;
    case kJmThrown: out.exception = r.get<std::uint32_t>(); break;
    case kJmError:
      out.code = r.get<std::uint32_t>();
      out.text = r.text();
      break;
    default: qzpjvthrowtext(9, "the Java controller answered with status " + std::to_string(out.status));
  }
  // Leftover bytes mean that the two sides disagree on the layout, so the fields already read are
  // not returned either.
  if (!r.done()) qzpjvthrowtext(9, "the reply holds bytes after its fields");
  return out;
}

qzpjvvalue qzpjmresult(qzpjv& jv, const qzpjmreply& reply, std::uint8_t type) {
  if (reply.status == kJmThrown) {
    // Stored before the throw, which leaves the function; the handler of code 1 finds the
    // exception's reference here.
    jv.pendingException = reply.exception;
    qzpjvthrow(1);
  }
  if (reply.status == kJmError) {
    if (reply.code == common::msgcode("qzpjv", 6)) {
      int position = 0;
      for (char ch : reply.text.value_or("")) {
        // The text must be plain decimal digits; "12" gives 1, then 12, and a missing text gives
        // position 0. The limit is tested before the multiplication, so the result is at most
        // 99999 and cannot overflow an int.
        if (ch < '0' || ch > '9' || position > 9999) qzpjvthrow(9);
        position = position * 10 + (ch - '0');
      }
      qzpjvthrow(6, position);
    }
    // An array of the wrong kind: the controller gives the in-process words.
    if (reply.code == common::msgcode("qzpjv", 4)) qzpjvthrowtext(4, reply.text.value_or(""));
    qzpjvthrowtext(9, "the Java controller refused the request: " + reply.text.value_or("no reason given"));
  }
  // The match is exact: an id (13) does not pass for an object (0), though both travel as 32-bit
  // references.
  if (reply.value.type != type) qzpjvthrow(9);
  return reply.value;
}

}  // namespace qz
