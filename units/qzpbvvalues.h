// The session's host variables as running code reads and writes them
// (:NAME in a block or unit), through the session's callback vector: each
// variable's buffer in its external form.
// CHAR holds the characters (length in use), NUMBER the length-prefixed
// number bytes, DATE the 7-byte date, RAW the bytes; indicator -1 is NULL.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/env.h"
#include "engine/host_values.h"

namespace qz {

class qzpcx;
struct qzpcbinfo;

class qzpbvvalues final : public engine::vm::HostValues {
 public:
  explicit qzpbvvalues(qzpcx& cx) : cx_(cx) {}
  int get(std::string_view name, engine::vm::Value& out) override;
  int set(std::string_view name, const engine::vm::Value& value) override;

 private:
  // The variable's number and information, through the session's callback
  // vector; false when no variable answers to the name.
  bool numbered(std::string_view name, std::uint32_t& number, qzpcbinfo& info);

  qzpcx& cx_;
  common::Env env_;  // the look-up's, kept: runs read variables often
};

}  // namespace qz
