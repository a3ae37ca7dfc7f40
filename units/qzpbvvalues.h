// The session's host variables as running code reads and writes them
// (:NAME in a block or unit): each variable's buffer in its external form.
// CHAR holds the characters (length in use), NUMBER the length-prefixed
// number bytes, DATE the 7-byte date, RAW the bytes; indicator -1 is NULL.
#pragma once

#include <string_view>

#include "common/env.h"
#include "engine/host_values.h"

namespace qz {

class qzpbv;
class qzpcx;

class qzpbvvalues final : public engine::vm::HostValues {
 public:
  explicit qzpbvvalues(qzpcx& cx) : cx_(cx) {}
  int get(std::string_view name, engine::vm::Value& out) override;
  int set(std::string_view name, const engine::vm::Value& value) override;

 private:
  qzpbv* named(std::string_view name);

  qzpcx& cx_;
  common::Env env_;  // the look-up's, kept: runs read variables often
};

}  // namespace qz
