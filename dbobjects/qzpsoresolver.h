// The resolver of a Java object as text and back: "((pattern schema) ...)",
// each pattern and schema bare when it is a plain upper-case name, else in
// double quotes with an embedded quote doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// One resolver entry: where to look (schema) for names matching a pattern.
struct qzpresolver {
  std::string schema;
  std::string pattern;
  bool operator==(const qzpresolver&) const = default;
};

// Unbalanced parentheses in a resolver text.
inline constexpr common::MsgCode kQzpsoResolverUnbalanced = common::msgcode("qzpso", 5);

// The text of the entries in list order.
std::string qzpsofmtresolver(const std::vector<qzpresolver>& entries);
inline std::string qzpsofmtresolver(common::Env&, const std::vector<qzpresolver>& entries) {
  return qzpsofmtresolver(entries);
}
// Appends the entries of a resolver text: in each parenthesised pair within
// the outer parentheses, the first name (with "/name" parts joined on) is
// the pattern and the second the schema. A quoted name stands for its
// text; a bare one is taken as written. Any token but a name, "(", ")", "/"
// or "," ends the scan. Parentheses left open or closed too often, a pair
// without its schema and an empty name push kQzpsoResolverUnbalanced,
// after the complete pairs before them were appended.
common::MsgCode qzpsoparseresolver(common::Env& env, std::string_view text, std::vector<qzpresolver>& entries);

}  // namespace qz
