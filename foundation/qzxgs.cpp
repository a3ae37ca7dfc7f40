// Search-and-replace runs over a sequence of caller objects (program units, editor panes).
#include "foundation/qzxgs.h"

#include <optional>
#include <variant>

#include "common/env.h"
#include "common/regex.h"
#include "common/search.h"
#include "foundation/qzxsr.h"
#include "nls/nls.h"

namespace qz {

// The prepared searcher with its own copy of the pattern, so that a pattern
// set after preparation never pulls the text from under it. The streaming
// searcher reads the run's text through `cursor`.
struct qzxgs::Searcher {
  // Steps through the matches in each object's text, one match per pass, using one of three
  // engines. qzxgsset fills the run, and qzxgscxinit must follow to build the engine, since a run
  // without one finds nothing. qzxgs1execute fetches the text and repeats pass while it returns 0.
  // pass locates a match; handle asks the callback, edits text_ and moves base_ and baseBytes_
  // past the match. Those two name the same place in characters and bytes, so they must change
  // together.
  std::string pattern;
  // std::monostate stands for no engine built, which is how qzxgscxinit notices that creating a
  // literal or streaming searcher failed.
  std::variant<std::monostate, std::unique_ptr<qzxsr>, common::LiteralSearcher, common::Regex>
      engine;
  nls::Cursor cursor{std::string_view{}};
};

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// Searcher type, which the header only declares.
qzxgs::qzxgs() = default;
qzxgs::~qzxgs() = default;

std::unique_ptr<qzxgs> qzxgscreate(common::Env& env, const qzxgsdesc& desc) {
  auto run = std::make_unique<qzxgs>();
  if (qzxgsset(env, *run, desc) != 0) return nullptr;
  return run;
}

common::MsgCode qzxgsset(common::Env&, qzxgs& run, const qzxgsdesc& desc) {
  const unsigned m = desc.mask;
  if (m & QZXGS_PATTERN) run.pattern_ = desc.pattern;
  if (m & QZXGS_REPLACEMENT) run.replacement_ = desc.replacement;
  if (m & QZXGS_REGEX) run.regex_ = desc.regex;
  if (m & QZXGS_MATCHCASE) run.matchCase_ = desc.matchCase;
  if (m & QZXGS_NEXTOBJECT) run.nextObject_ = desc.nextObject;
  if (m & QZXGS_GETTEXT) run.getText_ = desc.getText;
  if (m & QZXGS_PUTTEXT) run.putText_ = desc.putText;
  if (m & QZXGS_MATCH) run.match_ = desc.match;
  if (m & QZXGS_OBJECT) run.object_ = desc.object;
  // One bit covers both values because they describe the same position. Setting one without the
  // other would shift every reported character position against the bytes.
  if (m & QZXGS_START) {
    run.startChars_ = desc.startChars;
    run.startBytes_ = desc.startBytes;
  }
  return 0;
}

common::MsgCode qzxgsget(common::Env&, const qzxgs& run, qzxgsdesc& desc) {
  const unsigned m = desc.mask;
  if (m & QZXGS_PATTERN) desc.pattern = run.pattern_;
  if (m & QZXGS_REPLACEMENT) desc.replacement = run.replacement_;
  if (m & QZXGS_REGEX) desc.regex = run.regex_;
  if (m & QZXGS_MATCHCASE) desc.matchCase = run.matchCase_;
  if (m & QZXGS_NEXTOBJECT) desc.nextObject = run.nextObject_;
  if (m & QZXGS_GETTEXT) desc.getText = run.getText_;
  if (m & QZXGS_PUTTEXT) desc.putText = run.putText_;
  if (m & QZXGS_MATCH) desc.match = run.match_;
  if (m & QZXGS_START) {
    desc.startChars = run.startChars_;
    desc.startBytes = run.startBytes_;
  }
  return 0;
}

common::MsgCode qzxgscxinit(common::Env& env, qzxgs& run) {
  if (run.pattern_.empty()) {
    env.errors().push(QZXGS_NOPATTERN);
    return QZXGS_NOPATTERN;
  }
  // The old engine goes first, so a failure from here on leaves the run with none rather than with
  // one for an earlier pattern.
  run.searcher_.reset();
  run.compiled_ = false;
  auto s = std::make_unique<qzxgs::Searcher>();
  s->pattern = run.pattern_;
  const common::CaseMode mode = run.matchCase_ ? common::CaseMode::exact : common::CaseMode::blind;

  if (run.regex_) {
    // The error count shows whether the compiler pushed its own reason. If it did,
    // QZXGS_NOSEARCHER goes on top; if not, QZXGS_BADREGEX is the only explanation.
    const int before = env.errors().count();
    auto re = common::Regex::compile(env, s->pattern, mode);
    if (!re) {
      env.errors().push(env.errors().count() == before ? QZXGS_BADREGEX : QZXGS_NOSEARCHER);
      return env.errors().last();
    }
    s->engine = std::move(*re);
    run.compiled_ = true;
  } else if (nls::fixedWidth()) {
    if (auto lit = common::LiteralSearcher::create(env, s->pattern, mode))
      s->engine = std::move(*lit);
  } else {
    // The reader keeps this raw pointer beyond the function. It stays valid because moving the
    // unique_ptr into the run does not move the Searcher itself.
    qzxgs::Searcher* self = s.get();
    auto reader = [self, &run](common::Env&) -> char32_t {
      if (self->cursor.atEnd()) return 0;
      char32_t c = self->cursor.current();
      self->cursor.next();
      ++run.position_;
      return c;
    };
    if (auto sr = qzxsrcreate(env, self->pattern, reader)) {
      qzxsrdesc d;
      d.mask = QZXSR_MATCH;
      d.match = run.matchCase_ ? qzxsrmatchfn(qzxsrscmatch) : qzxsrmatchfn(qzxsricmatch);
      qzxsrs(env, *sr, d);
      s->engine = std::move(sr);
    }
  }
  if (std::holds_alternative<std::monostate>(s->engine)) {
    env.errors().push(QZXGS_NOSEARCHER);
    return QZXGS_NOSEARCHER;
  }
  run.searcher_ = std::move(s);
  return 0;
}

void qzxgs::handle(common::Env& env, std::size_t first, std::size_t firstBytes, std::size_t end,
                   std::size_t endBytes) {
  // Taken before a replacement changes endBytes. With an expression matching empty at the start of
  // "ab" and the replacement "-", the text becomes "-ab" and the search resumes at 1; without this
  // flag it could match empty there again and insert without end.
  const bool emptyMatch = firstBytes == endBytes;
  if (match_) {
    bool replace = false;
    int second = 0;
    matchFirstBytes_ = firstBytes;
    matchEndBytes_ = endBytes;
    common::MsgCode rc = match_(env, object_, text_, first, end, replace, second);
    // Stop and error both return before replace is read, so this match stays as it is, while
    // earlier replacements remain in text_.
    if (rc == QZXGS_STOP) {
      state_ = 1;
      return;
    }
    if (rc != 0) {
      state_ = 2;
      failCode_ = rc;
      return;
    }
    if (replace) {
      // The byte range of the match is known here, so the characters
      // [first, end) are replaced in place rather than by re-walking the
      // text from its start for every match.
      text_.replace(firstBytes, endBytes - firstBytes, replacement_);
      // The end moves behind the new text, so a replacement is not searched again: "abc" at 0
      // replaced by "xy" makes the next pass start at 2.
      end = first + nls::charCount(replacement_);
      endBytes = firstBytes + replacement_.size();
      changed_ = true;
    }
  }
  lastEmpty_ = emptyMatch;
  base_ = position_ = end;
  baseBytes_ = endBytes;
  state_ = 0;
}

int qzxgs::pass(common::Env& env) {
  // Finished is assumed at the start; only a handled match or a failure changes it.
  state_ = 1;
  ++passes_;
  if (!searcher_) return state_;
  std::string_view text = text_;
  const std::string_view rest = text.substr(std::min(baseBytes_, text.size()));
  auto& engine = searcher_->engine;

  if (auto* sr = std::get_if<std::unique_ptr<qzxsr>>(&engine)) {
    searcher_->cursor = nls::Cursor(rest);
    position_ = base_;
    std::optional<std::pair<std::size_t, std::size_t>> hit;
    qzxsrsearch(env, **sr, [&](common::Env&, std::size_t offset, std::size_t length) {
      hit.emplace(offset, length);
      return 1;
    });
    // Handled after the search has stopped reading: replacing changes the text.
    if (hit) {
      std::size_t firstBytes = nls::bytesOfChars(rest, hit->first);
      // The hit is counted in characters from rest, so both parts are converted, the length from
      // the match start because widths vary. In UTF-8 "éab", offset 1 and length 2 give byte 2 and
      // 2 bytes.
      std::size_t lenBytes = nls::bytesOfChars(rest.substr(firstBytes), hit->second);
      handle(env, base_ + hit->first, baseBytes_ + firstBytes, base_ + hit->first + hit->second,
             baseBytes_ + firstBytes + lenBytes);
    }
  } else if (auto* lit = std::get_if<common::LiteralSearcher>(&engine)) {
    if (auto m = lit->find(text, baseBytes_)) {
      // Only the characters since baseBytes_ are counted and added to base_, which avoids walking
      // the text from its start for each match.
      std::size_t first = base_ + nls::charCount(text.substr(baseBytes_, m->offset - baseBytes_));
      std::size_t end = first + nls::charCount(text.substr(m->offset, m->length));
      handle(env, first, m->offset, end, m->offset + m->length);
    }
  } else if (auto* re = std::get_if<common::Regex>(&engine)) {
    // An empty match is not found again where it was handled: the search
    // moves on by at least one character.
    common::RegexResult r = re->find(env, text, {base_, baseBytes_}, lastEmpty_);
    if (r.status == common::RegexStatus::failed) {
      state_ = 2;
      failCode_ = env.errors().last();
    } else if (r.status == common::RegexStatus::found) {
      handle(env, r.match.first, r.match.byteFirst, r.match.end, r.match.byteEnd);
    }
  }
  return state_;
}

common::MsgCode qzxgs1execute(common::Env& env, qzxgs& run, int arg) {
  if (!run.object_) return 0;
  run.runArg_ = arg;
  run.base_ = run.position_ = run.startChars_;
  run.baseBytes_ = run.startBytes_;
  run.lastEmpty_ = false;
  run.changed_ = false;
  run.passes_ = 0;
  run.failCode_ = 0;
  // Without this callback the search works on whatever text_ already holds.
  if (run.getText_) {
    run.text_.clear();
    if (common::MsgCode rc = run.getText_(env, run.object_, run.text_); rc != 0) return rc;
  }
  // A start past the end of the text finds nothing.
  if (run.baseBytes_ <= run.text_.size())
    while (run.pass(env) == 0) {
    }
  // A failed search returns before the put callback, so replacements made so far are not handed
  // back to the object.
  if (run.state_ == 2) return run.failCode_ ? run.failCode_ : env.errors().last();
  if (run.putText_) return run.putText_(env, run.object_, run.text_, run.changed_);
  return 0;
}

common::MsgCode qzxgsexecute(common::Env& env, qzxgs& run, int arg) {
  if (!run.nextObject_) return 0;
  for (;;) {
    // Any nonzero code, from this callback or from an object's search, ends the whole sequence.
    // QZXGS_STOP from a match callback does not, because it only finishes the current object.
    if (common::MsgCode rc = run.nextObject_(env, run.object_); rc != 0) return rc;
    if (!run.object_) return 0;
    if (common::MsgCode rc = qzxgs1execute(env, run, arg); rc != 0) return rc;
  }
}

common::MsgCode qzxgsdestroy(common::Env&, std::unique_ptr<qzxgs>& run) {
  run.reset();
  return 0;
}

}  // namespace qz
