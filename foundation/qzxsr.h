// Streaming literal search: pulls the text one character at a time from a
// reader, so any source can be searched without copying it, and reports
// every match through a callback. Matches never overlap.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "common/msgcode.h"

namespace common {
class Env;
}

namespace qz {

// Next character of the text, 0 at its end.
using qzxsrnextfn = std::function<char32_t(common::Env&)>;
// Non-zero when the text character (first) matches the pattern character.
using qzxsrmatchfn = std::function<int(common::Env&, char32_t, char32_t)>;
// A match at `offset` (characters from the first character read) of
// `length` characters; non-zero ends the search.
using qzxsrfoundfn = std::function<int(common::Env&, std::size_t offset, std::size_t length)>;

// A searcher. The pattern is the caller's text and must outlive the searcher.
struct qzxsr {
  std::string_view pattern;
  qzxsrnextfn next;
  qzxsrmatchfn match;  // qzxsrscmatch unless set
};

// Descriptor for qzxsrs / qzxsrg.
inline constexpr unsigned QZXSR_MATCH = 0x1;  // match function
struct qzxsrdesc {
  unsigned mask = 0;
  qzxsrmatchfn match;
};

int qzxsrscmatch(common::Env& env, char32_t a, char32_t b);
// Equal without regard to case (national-language case folding).
int qzxsricmatch(common::Env& env, char32_t a, char32_t b);

std::unique_ptr<qzxsr> qzxsrcreate(common::Env& env, std::string_view pattern, qzxsrnextfn next);
// Releases the searcher and empties the handle. Returns 0.
common::MsgCode qzxsrdestroy(common::Env& env, std::unique_ptr<qzxsr>& searcher);
common::MsgCode qzxsrs(common::Env& env, qzxsr& searcher, const qzxsrdesc& desc);
common::MsgCode qzxsrg(common::Env& env, const qzxsr& searcher, qzxsrdesc& desc);

// Reads the text through the searcher's reader and reports each match;
// after a match the search goes on behind it. Returns the number of
// matches reported, the one that stopped the search included. An empty
// pattern finds nothing.
std::size_t qzxsrsearch(common::Env& env, qzxsr& searcher, const qzxsrfoundfn& found);

}  // namespace qz
