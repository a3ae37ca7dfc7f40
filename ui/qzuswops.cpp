// Stored-unit save, compile and drop.
#include "ui/qzuswops.h"

#include <optional>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "ui/qzuswstmt.h"
#include "units/qzpsp.h"

namespace ui {
namespace {

// Saves, compiles and drops stored units by sending statements to the interpreter and turning its
// last answer into a message code. Both saves build the statement in the caller's string, feed it
// through runStatement() and let finishSave() judge the answer; compileStored() and dropStored()
// go through interpretCommand(). A failure takes the code of the last error pushed, or a fallback
// when there is none.
common::MsgCode pending(common::Env& env, common::MsgCode fallback) {
  return env.errors().last() ? env.errors().last() : fallback;
}

// Hands a statement to the interpreter line by line, as the terminal host
// does: the first line starts a new statement. The last answer.
int runLines(common::Env& env, qz::qziin& in, std::string_view text) {
  int rc = qz::kQziinDone;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Example: "a\nb" goes out as "a\n" with first set, then as "b\n" without it; a last line
    // lacking its line end gets one.
    const std::string line = std::string(text.substr(0, end)) + "\n";
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    rc = qz::qziininterpret(env, in, line, first);
    first = false;
    // The statement ended while lines remain, so the rest is not sent, and even a Done counts as
    // failed.
    if (rc != qz::kQziinMore && !text.empty()) return rc == qz::kQziinDone ? qz::kQziinFailed : rc;
  }
  return rc;
}

// The outcome of a save statement by the interpreter's last answer.
common::MsgCode finishSave(common::Env& env, int rc) {
  // The interpreter still wants more after the last line: the statement was never finished.
  if (rc == qz::kQziinMore) {
    env.errors().push(kUswIncomplete);
    return kUswIncomplete;
  }
  return rc == qz::kQziinDone ? 0 : pending(env, kUswNotStored);
}

}  // namespace

int runStatement(UiContext& ui, std::string_view text) { return runLines(ui.env(), ui.interpreter(), text); }

common::MsgCode saveStoredText(UiContext& ui, std::string_view text, const StoredPlace& place, std::string& sent) {
  common::Env& env = ui.env();
  // Emptied first, so that an early return leaves no earlier statement behind.
  sent.clear();
  std::string owner, name;
  if (common::MsgCode rc = qz::qzpspownername(env, text, owner, name)) return rc;
  if (name.empty()) {
    // Nothing is sent, and the caller keeps the text: it was not saved.
    env.errors().push(kUswNoName);
    return kUswNoName;
  }
  std::string body(text);
  // The owner is written in only when the text names none and the unit belongs to another schema.
  if (owner.empty() && !place.ownerIsUser && !place.owner.empty()) {
    std::optional<std::string> withOwner;
    const std::string quoted = sqlIdentifier(place.owner);
    if (common::MsgCode rc = qz::qzpspaddowner(env, text, quoted, std::nullopt, withOwner)) return rc;
    if (withOwner) body = *withOwner;
  }
  // StoredUnitEditor::save() cuts this head off again by its length, so both must build it with
  // the same arguments.
  sent = saveHead(kStoredProcedure, "") + body;
  if (sent.back() != '\n') sent += '\n';
  return finishSave(env, runStatement(ui, sent));
}

common::MsgCode saveJavaText(UiContext& ui, std::string_view text, std::uint32_t kind, std::string_view sqlName,
                             std::string& sent) {
  sent = saveHead(kind, sqlName) + std::string(text);
  if (sent.back() != '\n') sent += '\n';
  return finishSave(ui.env(), runStatement(ui, sent));
}

common::MsgCode compileStored(UiContext& ui, std::uint32_t kind, std::string_view owner, std::string_view name,
                              bool ownerIsUser, std::span<const ResolverEntry> resolver) {
  const int rc = interpretCommand(ui, compileStatement(kind, sqlName(owner, name, ownerIsUser), resolver));
  return rc == qz::kQziinDone ? 0 : pending(ui.env(), kUswNotStored);
}

common::MsgCode dropStored(UiContext& ui, std::uint32_t kind, std::string_view owner, std::string_view name,
                           bool ownerIsUser) {
  const std::string_view args[] = {sqlKindWord(kind), name};
  // Declining answers 0, just as a completed drop does.
  if (ui.confirm(kUswAskDrop, args) != 1) return 0;
  const int rc = interpretCommand(ui, dropStatement(kind, sqlName(owner, name, ownerIsUser)));
  return rc == qz::kQziinDone ? 0 : pending(ui.env(), kUswNotStored);
}

}  // namespace ui
