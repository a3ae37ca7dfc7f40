// A session that compiles (package STANDARD alone), units made from
// text, and positions of words in a text, for the conversion's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/env.h"
#include "convert/fuzz/standard_session.h"
#include "convert/qzpcv.h"
#include "convert/qzpcvscan.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"

namespace cvfx {

// 1-based line and column (in characters) of the first `needle` in text.
inline std::pair<std::uint32_t, std::uint32_t> at(std::string_view text, std::string_view needle) {
  const std::size_t b = text.find(needle);
  EXPECT_NE(b, std::string_view::npos) << needle;
  std::uint32_t line = 0, column = 0;
  qz::qzpcvlinecol(text, qz::qzpcvchars(text.substr(0, b)), line, column);
  return {line, column};
}

inline std::string name(common::Env& env, qz::qzpcx& cx, qz::qzppu& u) {
  return qz::qzppugname(env, cx, u).value_or("");
}

class ConvertTest : public ::testing::Test, protected StandardSession {
 protected:
  qz::qzppu* make(std::string_view text) {
    qz::qzppu* u = unit(text);
    EXPECT_NE(u, nullptr) << text;
    return u;
  }
  // A marked unit with an empty item list, as after a conversion compile
  // that found nothing: items are then inserted by hand.
  qz::qzppu* listed(std::string_view text, std::uint32_t mark = 3) {
    qz::qzppu* u = make(text);
    EXPECT_EQ(qz::qzpcvmarkv1v2(env, *u, mark), 0u);
    qz::qzpcvgstate(env, *u)->items = std::make_unique<qz::qzpcvlist>();
    return u;
  }
  qz::qzpcv& add(qz::qzppu& u, std::uint32_t kind, std::pair<std::uint32_t, std::uint32_t> pos,
                 std::optional<std::string> text = {}, std::optional<std::string> replacement = {}) {
    qz::qzpcvdesc d;
    d.mask = qz::kQzpcvdKind | qz::kQzpcvdLine | qz::kQzpcvdColumn | qz::kQzpcvdText | qz::kQzpcvdReplacement;
    d.kind = kind;
    d.line = pos.first;
    d.column = pos.second;
    d.text = std::move(text);
    d.replacement = std::move(replacement);
    EXPECT_EQ(qz::qzpcvinsert(env, u, d), 0u);
    for (auto& item : *qz::qzpcvgcvlist(env, u))
      if (item->kind == kind && item->line == pos.first && item->column == pos.second) return *item;
    ADD_FAILURE() << "item not inserted";
    static qz::qzpcv none;
    return none;
  }
};

}  // namespace cvfx
