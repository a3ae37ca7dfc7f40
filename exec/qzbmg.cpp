// Debugger messages: the byte replies the natives hand to the Java front end.
#include "exec/qzbmg.h"

#include <algorithm>

#include "common/env.h"
#include "nls/nls.h"

namespace qz {

qzbmg::qzbmg(qzbcx* o, std::uint32_t t, std::size_t capacity) : owner(o), tag(t), capacity_(capacity) {
  data_.reserve(capacity_);
}

void qzbmg::reserve(std::size_t n) {
  if (data_.size() + n <= capacity_) return;
  // With 1000 bytes used of 1024, asking for 100 more raises the capacity by 1024 to 2048; asking
  // for 5000 raises it by 5000.
  capacity_ += std::max<std::size_t>(n, 1024);
  data_.reserve(capacity_);
}

void qzbmg::ub1(std::uint8_t v) {
  reserve(1);
  data_.push_back(v);
}

void qzbmg::ub2(std::uint16_t v) {
  reserve(2);
  data_.push_back(static_cast<std::uint8_t>(v >> 8));
  data_.push_back(static_cast<std::uint8_t>(v));
}

void qzbmg::ub4(std::uint32_t v) {
  reserve(4);
  for (int shift = 24; shift >= 0; shift -= 8) data_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void qzbmg::handle(std::uint32_t id) {
  // Together the eight bytes read as one big-endian Java long with an empty upper half, the form
  // the natives accept back.
  ub4(0);
  ub4(id);
}

common::MsgCode qzbmg::string(common::Env& env, std::optional<std::string_view> text) {
  if (!text || text->empty()) {
    ub2(0);
    return 0;
  }
  if (!nls::isValidUtf8(*text)) {
    env.errors().push(kQzbmgNotUtf8);
    return kQzbmgNotUtf8;
  }
  // If a three-byte character starts at offset 65,534, the byte at 65,535 is a continuation, so n
  // drops to 65,534 and the whole character is left out.
  std::size_t n = std::min(text->size(), kQzbmgStringMax);
  // Back up to the start of a character: never a partial one.
  while (n < text->size() && n > 0 && (static_cast<unsigned char>((*text)[n]) & 0xC0) == 0x80) --n;
  ub2(static_cast<std::uint16_t>(n));
  reserve(n);
  data_.insert(data_.end(), text->begin(), text->begin() + static_cast<std::ptrdiff_t>(n));
  return 0;
}

}  // namespace qz
