// Regular expressions over UTF-8 text: compiled once, matched exactly or without regard to case.
#include "common/regex.h"

// Wraps PCRE2 in its 8-bit form, which the macro must select before the header is read. compile()
// builds the pattern, the match data and, where possible, machine code; find() runs one match and
// turns byte offsets into character positions; findAll() repeats find() from the end of each
// match. Failures are pushed to the Env and returned as an empty optional or a failed status.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <string>

#include "common/env.h"
#include "common/search_codes.h"
#include "nls/nls.h"

namespace common {

namespace {

std::string engineMessage(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  // A negative result means no usable text, so the bare number is reported.
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct DataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct ContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct StackFree {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

}  // namespace

// The match data is overwritten by each find(), so one Regex must not run two searches at once.
// The context points to the stack, which must live as long as it.
struct Regex::Impl {
  std::unique_ptr<pcre2_code, CodeFree> code;
  std::unique_ptr<pcre2_match_data, DataFree> data;
  std::unique_ptr<pcre2_match_context, ContextFree> context;
  std::unique_ptr<pcre2_jit_stack, StackFree> stack;
  CaseMode mode = CaseMode::exact;
};

TextPos TextPos::at(std::string_view text, std::size_t chars) {
  std::size_t bytes = nls::bytesOfChars(text, chars);
  // The characters are counted again from the prefix, so both fields describe the same point.
  return {nls::charCount(text.substr(0, bytes)), bytes};
}

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

CaseMode Regex::mode() const { return impl_->mode; }

std::optional<Regex> Regex::compile(Env& env, std::string_view pattern, CaseMode mode) {
  // Invalid UTF-8 in a searched text is tolerated (it never matches); the
  // pattern itself must be well-formed. The compiled machine code handles
  // such text without checking the whole subject on every search, which the
  // interpreter would do (it stays the fallback where no machine code can be
  // made).
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (mode == CaseMode::blind) options |= PCRE2_CASELESS;
  int err = 0;
  PCRE2_SIZE errOffset = 0;
  auto impl = std::make_unique<Impl>();
  impl->mode = mode;
  impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 options, &err, &errOffset, nullptr));
  if (!impl->code) {
    // PCRE2 gives the error's place in bytes; the message gives it in characters.
    std::size_t at =
        nls::charCount(pattern.substr(0, std::min<std::size_t>(errOffset, pattern.size())));
    env.errors().push(searchcode::badPattern, {engineMessage(err), std::to_string(at)});
    return std::nullopt;
  }
  impl->data.reset(pcre2_match_data_create_from_pattern(impl->code.get(), nullptr));
  impl->context.reset(pcre2_match_context_create(nullptr));
  if (!impl->data || !impl->context) {
    env.errors().push(searchcode::noMemory);
    return std::nullopt;
  }
  // A failure here is no error: matching falls back to the interpreter. The stack may grow from 32
  // KB to 1 MB.
  if (pcre2_jit_compile(impl->code.get(), PCRE2_JIT_COMPLETE) == 0) {
    impl->stack.reset(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr));
    if (impl->stack) pcre2_jit_stack_assign(impl->context.get(), nullptr, impl->stack.get());
  }
  return Regex(std::move(impl));
}

RegexResult Regex::find(Env& env, std::string_view text, TextPos from, bool notEmptyAtStart) {
  if (from.bytes > text.size()) return {};
  uint32_t options = notEmptyAtStart ? PCRE2_NOTEMPTY_ATSTART : 0;
  int rc = pcre2_match(impl_->code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                       from.bytes, options, impl_->data.get(), impl_->context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return {};
  if (rc < 0) {
    if (rc == PCRE2_ERROR_NOMEMORY)
      env.errors().push(searchcode::noMemory);
    else
      env.errors().push(searchcode::matchFailed, {engineMessage(rc)});
    return {RegexStatus::failed, {}};
  }
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data.get());
  RegexMatch m;
  // Where PCRE2 allows \K in a lookaround, the reported start can lie before the search start or
  // after the match end. Clamping keeps both lengths below from wrapping.
  m.byteFirst = std::max<std::size_t>(ov[0], from.bytes);
  m.byteEnd = std::max<std::size_t>(ov[1], m.byteFirst);
  // Counts only from the search start, so findAll() does not recount the text before it.
  m.first = from.chars + nls::charCount(text.substr(from.bytes, m.byteFirst - from.bytes));
  m.end = m.first + nls::charCount(text.substr(m.byteFirst, m.byteEnd - m.byteFirst));
  return {RegexStatus::found, m};
}

std::optional<std::size_t> Regex::findAll(Env& env, std::string_view text,
                                          const std::function<bool(const RegexMatch&)>& onMatch) {
  std::size_t count = 0;
  TextPos pos;
  bool lastEmpty = false;
  for (;;) {
    RegexResult r = find(env, text, pos, lastEmpty);
    if (r.status == RegexStatus::failed) return std::nullopt;
    if (r.status == RegexStatus::notFound) break;
    ++count;
    // The match that stops the search is already counted.
    if (onMatch(r.match)) break;
    pos = {r.match.end, r.match.byteEnd};
    // After an empty match the next search starts at the same place but may not be empty there, or
    // the loop would never end. a* on "ba" gives an empty match at 0, "a" at 1 and an empty one at
    // 2.
    lastEmpty = r.match.empty();
  }
  return count;
}

}  // namespace common
