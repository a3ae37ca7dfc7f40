// The rows the command table is built from.
#pragma once

#include <cstdint>
#include <span>

#include "interp/qzicd.h"

namespace qz {

// When a command or keyword exists: always, in host-variable mode, with the
// named-session switch, or with both.
enum : std::uint8_t { kQzictAlways = 0, kQzictHost = 1, kQzictNamed = 2, kQzictHostNamed = 3 };

struct qzictkw {
  int id;
  qzikpkind parser;
  std::uint8_t condition;
};

struct qzictrow {
  const char* module;
  std::uint8_t condition;
  std::span<const qzictkw> keywords;
};

std::span<const qzictrow> qzictrows();

}  // namespace qz
