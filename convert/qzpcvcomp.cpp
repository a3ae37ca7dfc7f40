// Conversion compile and item collection.
#include "convert/qzpcvcomp.h"

#include <optional>
#include <string>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzpcvscan.h"
#include "foundation/qzpcx.h"
#include "foundation/qzxpr.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpsd.h"

namespace qz {

// Codes without a case, such as 6, 19 and 26, give 0. The callback still acts on 26 because it
// tests the code itself, not the kind.
std::uint32_t qzpcvcodekind(int code) {
  switch (code) {
    case 1: return kQzpcvChar;
    case 2: return kQzpcvCharOne;
    case 3: return kQzpcvNoLength;
    case 4: return kQzpcvNoValue;
    case 5: return kQzpcvOutDefault;
    case 7: return kQzpcvObsolete;
    case 8: return kQzpcvNewWord;
    case 9: return kQzpcvNoReturn;
    case 10: return kQzpcvStandard;
    case 11: return kQzpcvToChar;
    case 12: return kQzpcvToNumber;
    case 13: return kQzpcvToDate;
    case 14: return kQzpcvNot;
    case 15: return kQzpcvType;
    case 16: return kQzpcvRowType;
    case 17: return 0x200000;
    case 18: return 0x400000;
    case 20: return 0x800000;
    case 21: return 0x1000000;
    case 22: return 0x2000000;
    case 23: return 0x4000000;
    case 24: return 0x8000000;
    case 25: return kQzpcvFatal;
    case 27: return kQzpcvSkipped;
    case 31: return kQzpcvConstraint;
    default: return 0;
  }
}

void qzpcvmappos(common::Env& env, const qzppu& unit, std::uint32_t& line, std::uint32_t& column) {
  if (!unit.leading) return;
  // Zero counts as the first line or column, and the zero-based value is cut to 16 bits.
  const std::uint32_t l = line > 0 ? (line - 1) & 0xffff : 0;
  const std::uint32_t c = column > 0 ? (column - 1) & 0xffff : 0;
  std::uint32_t L = 0, C = 0, L2 = 0, C2 = 0;
  qzpputextsize(env, std::string_view(*unit.leading), L, C);
  qzpputextsize(env, unit.source ? std::optional<std::string_view>(*unit.source) : std::nullopt, L2, C2);
  // When the unit's own text has no line break, it ends on the line where the leading piece ended,
  // so both widths add up.
  const std::uint32_t endLine = L + L2, endColumn = L2 == 0 ? C + C2 : C2;
  const bool afterStart = l > L || (l == L && c >= C);
  // The end is inclusive: a position just after the last character still belongs to the unit.
  const bool beforeEnd = l < endLine || (l == endLine && c <= endColumn);
  if (afterStart && beforeEnd) {
    // Only the unit's first line shares its line with the leading piece, so only there is C taken
    // off.
    column = (l == L ? c - C : c) + 1;
    line = l - L + 1;
  } else {
    line = column = 0;
  }
}

namespace {

qzppu* unitUnderConversion(common::Env& env, qzpcx& cx) {
  void* value = nullptr;
  bool found = false;
  qzxprget(env, cx.propertyList.get(), kQzpcvUnitKey, &value, &found);
  return found ? static_cast<qzppu*>(value) : nullptr;
}

// Installs the callback for one compile and takes it out again on every
// way out, together with the session's note of the unit under conversion.
class ConversionScope {
 public:
  // The previous callback is read before the new one is set, so that the destructor can put it
  // back. A service vector created here stays with the context.
  ConversionScope(common::Env& env, qzpcx& cx, qzppu& unit) : env_(env), cx_(cx) {
    ok_ = qzxprset(env, cx.propertyList, kQzpcvUnitKey, &unit, {}) == 0;
    if (!cx.serviceVector) cx.serviceVector = qzpsdcreate(env);
    previous_ = qzpsdgetconversion(cx.serviceVector.get());
    qzpsdsetconversion(*cx.serviceVector, qzpcvcallback);
  }
  // The unit's entry is set to null, which makes a later callback return early.
  ~ConversionScope() {
    qzpsdsetconversion(*cx_.serviceVector, previous_);
    qzxprset(env_, cx_.propertyList, kQzpcvUnitKey, nullptr, {});
  }
  ConversionScope(const ConversionScope&) = delete;
  ConversionScope& operator=(const ConversionScope&) = delete;
  bool ok() const { return ok_; }

 private:
  common::Env& env_;
  qzpcx& cx_;
  qzpsdconversion previous_ = nullptr;
  bool ok_ = false;
};

}  // namespace

void qzpcvcallback(void* engineArg, qzpcx& cx, int code, std::uint32_t line, std::uint32_t column,
                   const char* text) {
  common::Env& env = *cx.env;
  qzppu* unit = unitUnderConversion(env, cx);
  // Reports about units compiled along the way are not this unit's.
  if (!unit || unit != cx.unitBeingCompiled) return;
  qzpcvstate* state = qzpcvgstate(env, *unit);
  qzpcvdesc d;
  d.mask = kQzpcvdKind | kQzpcvdLine | kQzpcvdColumn | kQzpcvdText;
  d.kind = qzpcvcodekind(code);
  if (text) d.text = std::string(text);
  // A name change becomes an item only if the hook returns 0 and supplies a replacement. An empty
  // string counts as one; only an unset optional drops the report.
  if (d.kind & kQzpcvNameChanges) {
    if (!cx.nameChangeHook) return;
    std::optional<std::string> replacement;
    if (cx.nameChangeHook(env, engineArg, cx.hostWords[0], d.kind, text ? text : "", replacement) != 0 ||
        !replacement)
      return;
    d.replacement = std::move(replacement);
    d.mask |= kQzpcvdReplacement;
  }
  // Code 26 makes no item; it only notes that something was skipped before the next code 27.
  if (code == 26) {
    if (state) state->skipped = true;
    return;
  }
  if (code == 27) {
    if (!state) return;
    // Copies are mapped here because line and column are mapped below; mapping them twice would
    // take the leading piece off twice.
    std::uint32_t l = line, c = column;
    qzpcvmappos(env, *unit, l, c);
    const std::uint16_t startLine = state->resumeLine, startColumn = state->resumeColumn;
    const bool wasSkipped = state->skipped;
    state->resumeLine = static_cast<std::uint16_t>(l);
    state->resumeColumn = static_cast<std::uint16_t>(c);
    state->skipped = false;
    if (!wasSkipped) return;
    d.startLine = startLine;
    d.startColumn = startColumn;
    d.mask |= kQzpcvdStartLine | kQzpcvdStartColumn;
  }
  if (d.kind == 0 || !state) return;
  if (state->mark != 1 && !(state->mark == 2 || state->mark == 3)) return;
  // Items of this kind are collected only for units marked 1, not for marks 2 and 3.
  if (state->mark != 1 && d.kind == kQzpcvChar) return;
  qzpcvmappos(env, *unit, line, column);
  d.line = line;
  d.column = column;
  // An insertion failure stays pending for the next caller that looks.
  qzpcvinsert(env, *unit, d);
}

common::MsgCode qzpcvlengthitems(common::Env& env, qzppu& unit) {
  if (!unit.source) return 0;
  const std::string text = *unit.source;
  const std::string_view all(text);
  // The line and column of each call are counted on from the call before.
  std::size_t atByte = 0;
  std::uint32_t line = 1, column = 1;
  for (const std::size_t at : qzpcvlengthcalls(all)) {
    // With calls at bytes 10 and 25, the second round advances over 15 bytes only, so the text is
    // walked once.
    qzpcvadvance(all.substr(atByte, at - atByte), line, column);
    atByte = at;
    qzpcvdesc d;
    d.mask = kQzpcvdKind | kQzpcvdLine | kQzpcvdColumn;
    d.kind = kQzpcvLength;
    d.line = line;
    d.column = column;
    if (common::MsgCode rc = qzpcvinsert(env, unit, d)) return rc;
  }
  return 0;
}

int qzpcvcompile(common::Env& env, qzppu& unit) {
  qzpcvstate* state = qzpcvgstate(env, unit);
  if (!unit.context || !state) {
    if (!env.errors().last()) env.errors().push(kQzppuNoCompiler);
    return kQzppuCompileFailed;
  }
  // The callback adds to this list during the compile, so it must exist first. A list that is
  // present also tells qzpcvcheckv1v2 not to compile again.
  state->items = std::make_unique<qzpcvlist>();
  int result = kQzppuCompileFailed;
  {
    ConversionScope scope(env, *unit.context, unit);
    if (!scope.ok()) return kQzppuCompileFailed;
    result = qzppucompile(env, unit);
  }
  // Runs after the scope has closed, so the callback is already out, and adds to the same list. A
  // failed insertion makes the whole compile count as failed.
  if (state->mark == 1 && qzpcvlengthitems(env, unit)) return kQzppuCompileFailed;
  return result;
}

common::MsgCode qzpcvcheckv1v2(common::Env& env, qzppu& unit, int& flag) {
  flag = 0;
  qzpcvstate* state = qzpcvgstate(env, unit);
  if (!state) return env.errors().last();
  flag = 1;
  if (!state->items && qzpcvcompile(env, unit) == kQzppuCompileFailed) {
    // Callers see failure only through the returned code, so an error must be pending here.
    if (!env.errors().last()) env.errors().push(kQzppuNoCompiler);
    return env.errors().last();
  }
  return 0;
}

}  // namespace qz
