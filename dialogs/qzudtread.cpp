// Typed datatypes read through the language's parser.
#include "dialogs/qzudtread.h"

#include <charconv>
#include <string>
#include <vector>

#include "dialogs/qzudt.h"
#include "engine/parser.h"

namespace dialogs {
namespace {

using engine::Node;
using engine::NodeKind;

// The declarations of the probe's variable: exactly one is wanted.
void findDecls(const Node* n, std::vector<const Node*>& out) {
  // A null node has no children, so a missing root leaves the list empty and the caller's count
  // check refuses the text. The walk enters every child, so nested declarations are counted too.
  for (const Node* c = n ? n->first : nullptr; c; c = c->next) {
    if (c->kind == NodeKind::VarDecl) out.push_back(c);
    findDecls(c, out);
  }
}

// An integer size: a literal, or a negated one (a negative scale).
std::optional<std::int32_t> sizeOf(const Node* n) {
  // A scale of -2 arrives as Neg over the literal 2, so the sign is taken off here and put back on
  // return.
  bool negative = false;
  if (n && n->kind == NodeKind::Unary && n->first) {
    if (n->op != static_cast<std::uint16_t>(engine::Op::Neg)) return std::nullopt;
    negative = true;
    n = n->first;
  }
  if (!n || n->kind != NodeKind::NumberLit) return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(n->text.data(), n->text.data() + n->text.size(), v);
  // The whole literal must be an integer that fits: 8.5 stops at the point and 2147483648 is out
  // of range, so both give none.
  if (ec != std::errc() || end != n->text.data() + n->text.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

std::optional<TypedDatatype> readTypedDatatype(std::string_view text, bool sizes, common::MsgCode& why) {
  // The code is set ahead of each group of checks, so every return of none carries the reason of
  // its stage. After success it still holds the last one set, so only the returned optional tells
  // the outcome.
  why = kDtNotAType;
  // One line of a datatype: no statement end, comment or second line can
  // ride along into the declaration below.
  if (text.find_first_of(";\r\n") != std::string_view::npos || text.find("--") != std::string_view::npos ||
      text.find("/*") != std::string_view::npos)
    return std::nullopt;
  // The text becomes the type of one variable in an anonymous block, so the parser decides what
  // counts as a datatype.
  const std::string probe = "DECLARE qz_typed_v " + std::string(text) + "; BEGIN NULL; END;";
  const engine::ParseResult parsed = engine::parseUnit({}, probe, {});
  if (parsed.hasErrors() || !parsed.tree) return std::nullopt;
  std::vector<const Node*> decls;
  findDecls(parsed.tree->root, decls);
  // CONSTANT and NOT NULL are legal in a declaration but are no part of a datatype.
  if (decls.size() != 1 || decls[0]->has(engine::kFlagConstant) || decls[0]->has(engine::kFlagNotNull)) return std::nullopt;
  const Node* ref = decls[0]->child(0);
  const Node* init = decls[0]->child(1);
  // Likewise a default: DATE := x would parse, but is refused.
  if (!ref || ref->kind != NodeKind::TypeRef || (init && !init->isEmpty())) return std::nullopt;
  TypedDatatype out;
  if (ref->has(engine::kFlagRef)) out.type.modifier = "REF";
  const Node* name = ref->child(0);
  if (name && name->kind == NodeKind::Ident) {
    out.type.name = std::string(name->text);
  } else if (name && name->kind == NodeKind::Dot && name->first && name->first->kind == NodeKind::Ident &&
             !name->first->next) {
    out.type.owner = std::string(name->first->text);
    out.type.name = std::string(name->text);
  } else {
    return std::nullopt;  // %TYPE, %ROWTYPE and longer paths name no datatype here
  }
  const Node* constraint = ref->child(1);
  std::vector<std::int32_t> given;
  if (constraint && !constraint->isEmpty()) {
    for (const Node* c = constraint->first; c; c = c->next) {
      const std::optional<std::int32_t> v = sizeOf(c);
      if (!v) return std::nullopt;
      given.push_back(*v);
    }
  }
  // Without sizes the name may be one outside the list, as an object type is.
  if (given.empty()) return out;
  why = kDtNoSizeHere;
  const int index = datatypeIndex(out.type.name);
  // Only a plain list name can take sizes; an owner, REF or an unlisted name cannot.
  if (!sizes || index >= kDatatypeCount || !out.type.owner.empty() || !out.type.modifier.empty()) return std::nullopt;
  // The list's own rules say which sizes the datatype takes, and their ranges.
  const qz::qzptd probeLength = sizedDatatype(out.type.name, 1, 0, 0);
  const qz::qzptd probeNumeric = sizedDatatype(out.type.name, 0, 1, 0);
  const bool length = probeLength.length != 0;
  const bool numeric = probeNumeric.precision != 0;
  if ((length && given.size() != 1) || (numeric && given.size() > 2) || (!length && !numeric)) return std::nullopt;
  const std::int32_t first = given[0], second = given.size() > 1 ? given[1] : 0;
  const qz::qzptd sized = length ? sizedDatatype(out.type.name, first, 0, 0) : sizedDatatype(out.type.name, 0, first, second);
  why = kDtSizeRange;
  // Clamping changes a value outside the range, so any difference from what was typed means a
  // refusal instead of a silent correction.
  if (length ? sized.length != first : (sized.precision != first || sized.scale != second)) return std::nullopt;
  // This overwrites the whole type; nothing is lost, as owner and modifier were found empty above.
  out.type = sized;
  out.sized = true;
  return out;
}

}  // namespace dialogs
