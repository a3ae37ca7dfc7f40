// The SQL text of an embedded statement whose RAW binds are converted in
// SQL: a Halvec RAW value is hexadecimal text, so it is sent as
// HEXTORAW(:n) and SQL compares and stores it as bytes.
#pragma once

#include <functional>
#include <string>

#include "engine/ast.h"

namespace engine {

// As sqlText (ast.h), with each bind for which isRaw answers true written
// as HEXTORAW(:n), and each call group written after what qualifierOf
// gives for it.
std::string sqlTextRawBinds(const Node* sql, const std::function<bool(const Node* ref)>& isBind,
                            const std::function<bool(const Node* ref)>& isRaw,
                            const std::function<std::string_view(const Node* group)>& qualifierOf = {});

}  // namespace engine
