// Binding sessions to their shared engine instance, and the searches for a
// library by name over every namespace of a session.
#pragma once

#include <memory>
#include <string_view>

#include "common/list.h"

namespace qz {

class qzpcx;
class qzpal;

// Binds the engine instance of `cx` to `to` (when given) and answers the
// session it was bound to before. Binding hands the new session's tables to
// the engine first; when the engine refuses them the binding stays, the
// error is on the stack and the answer is null.
qzpcx* qzpcxswitch(qzpcx& cx, qzpcx* to);
// The session the engine instance of `cx` is bound to (null without one).
qzpcx* qzpcxhvsp2context(qzpcx& cx);

// The attached library of that name: each namespace, the last first, is
// asked (with its parents); the first hit, or null.
qzpal* qzpcx00allfind(qzpcx& cx, std::string_view name);
// Every hit of the same search, in the order found; null when none.
std::unique_ptr<common::List<qzpal>> qzpcxalfind(qzpcx& cx, std::string_view name);

}  // namespace qz
