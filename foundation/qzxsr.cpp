// Streaming literal search: pulls the text one character at a time from a reader.
#include "foundation/qzxsr.h"

#include <vector>

#include "common/env.h"
#include "nls/nls.h"

namespace qz {

int qzxsrscmatch(common::Env&, char32_t a, char32_t b) { return a == b ? 1 : 0; }

int qzxsricmatch(common::Env&, char32_t a, char32_t b) { return nls::equalNoCase(a, b) ? 1 : 0; }

std::unique_ptr<qzxsr> qzxsrcreate(common::Env&, std::string_view pattern, qzxsrnextfn next) {
  auto s = std::make_unique<qzxsr>();
  s->pattern = pattern;
  s->next = std::move(next);
  s->match = qzxsrscmatch;
  return s;
}

common::MsgCode qzxsrdestroy(common::Env&, std::unique_ptr<qzxsr>& searcher) {
  searcher.reset();
  return 0;
}

common::MsgCode qzxsrs(common::Env&, qzxsr& searcher, const qzxsrdesc& desc) {
  if (desc.mask & QZXSR_MATCH)
    searcher.match = desc.match ? desc.match : qzxsrmatchfn(qzxsrscmatch);
  return 0;
}

common::MsgCode qzxsrg(common::Env&, const qzxsr& searcher, qzxsrdesc& desc) {
  if (desc.mask & QZXSR_MATCH) desc.match = searcher.match;
  return 0;
}

std::size_t qzxsrsearch(common::Env& env, qzxsr& searcher, const qzxsrfoundfn& found) {
  std::vector<char32_t> pattern;
  for (nls::Cursor c(searcher.pattern); !c.atEnd(); c.next()) pattern.push_back(c.current());
  const std::size_t n = pattern.size();
  if (n == 0 || !searcher.next) return 0;
  const qzxsrmatchfn match = searcher.match ? searcher.match : qzxsrmatchfn(qzxsrscmatch);

  // The window over the text is a ring of n characters; `head` is the slot
  // of its first character and `offset` that character's position.
  std::vector<char32_t> ring(n);
  for (std::size_t i = 0; i < n; ++i) {
    ring[i] = searcher.next(env);
    if (ring[i] == 0) return 0;
  }
  std::size_t head = 0;
  std::size_t offset = 0;
  std::size_t count = 0;
  for (;;) {
    std::size_t k = 0;
    while (k < n && match(env, ring[(head + k) % n], pattern[k])) ++k;
    std::size_t move = 1;
    if (k == n) {
      ++count;
      if (found && found(env, offset, n)) return count;
      move = n;
    }
    // Slide by `move`: the oldest characters give way to new ones.
    for (std::size_t i = 0; i < move; ++i) {
      char32_t c = searcher.next(env);
      if (c == 0) return count;
      ring[head] = c;
      head = (head + 1) % n;
      ++offset;
    }
  }
}

}  // namespace qz
