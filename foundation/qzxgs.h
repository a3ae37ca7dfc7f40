// Search-and-replace runs over a sequence of caller objects (program units,
// editor panes). For each object the run takes its text, finds every match
// of its pattern from the start, lets a callback decide about each match,
// puts the replacement in place of accepted matches and hands the possibly
// changed text back. Matches are literal or regular expressions, exact or
// without regard to case; positions count characters of the current text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common {
class Env;
}

namespace qz {

// Error codes of the run.
inline constexpr common::MsgCode QZXGS_NOSEARCHER = common::msgcode("qzxgs", 2);
inline constexpr common::MsgCode QZXGS_NOPATTERN = common::msgcode("qzxgs", 4);
inline constexpr common::MsgCode QZXGS_BADREGEX = common::msgcode("qzxgs", 5);
// Not an error: a match callback returns it to end the search of the
// current object at that match; the run then goes on as after its last
// match (the text is put back). Nothing is pushed.
inline constexpr common::MsgCode QZXGS_STOP = common::msgcode("qzxgs", 6);

// The caller's object: a borrowed identity that the run only hands back to
// the callbacks. nullptr means none.
using qzxgsobject = void*;

// Leaves the object after `current` in it, or nullptr when there is none.
using qzxgsnextfn = std::function<common::MsgCode(common::Env&, qzxgsobject& current)>;
// Gives the object's text; the run keeps it.
using qzxgsgettextfn = std::function<common::MsgCode(common::Env&, qzxgsobject, std::string& text)>;
// Takes the text back after the object was searched; `changed` tells whether
// any match was replaced.
using qzxgsputtextfn =
    std::function<common::MsgCode(common::Env&, qzxgsobject, std::string_view text, bool changed)>;
// Decides about the match [first, end) of `text`: set `replace` to have it
// replaced. `second` is a spare answer word, 0 on entry, not read by the run.
using qzxgsmatchfn =
    std::function<common::MsgCode(common::Env&, qzxgsobject, std::string_view text,
                                  std::size_t first, std::size_t end, bool& replace, int& second)>;

// Descriptor bits for qzxgscreate / qzxgsset / qzxgsget.
inline constexpr unsigned QZXGS_PATTERN = 0x1;
inline constexpr unsigned QZXGS_PATTERNLEN = 0x2;  // texts always carry their length; no effect
inline constexpr unsigned QZXGS_REPLACEMENT = 0x4;
inline constexpr unsigned QZXGS_REPLACEMENTLEN = 0x8;  // no effect, as QZXGS_PATTERNLEN
inline constexpr unsigned QZXGS_REGEX = 0x10;
inline constexpr unsigned QZXGS_MATCHCASE = 0x20;
inline constexpr unsigned QZXGS_NEXTOBJECT = 0x40;
inline constexpr unsigned QZXGS_GETTEXT = 0x80;
inline constexpr unsigned QZXGS_PUTTEXT = 0x100;
inline constexpr unsigned QZXGS_MATCH = 0x200;
inline constexpr unsigned QZXGS_OBJECT = 0x400;  // set only; qzxgsget leaves it
inline constexpr unsigned QZXGS_START = 0x800;   // where each object's search begins

struct qzxgsdesc {
  unsigned mask = 0;
  std::string pattern;
  std::string replacement;  // empty: matches are replaced by nothing
  bool regex = false;
  bool matchCase = false;
  qzxgsnextfn nextObject;
  qzxgsgettextfn getText;
  qzxgsputtextfn putText;
  qzxgsmatchfn match;
  qzxgsobject object = nullptr;
  // The character and its byte offset where the search of each object
  // begins (an expression still sees the text before it, for anchors);
  // past the end of a text nothing is found.
  std::size_t startChars = 0;
  std::size_t startBytes = 0;
};

// A run. Made by qzxgscreate and changed only through the functions below;
// the accessors show its state after the last search.
class qzxgs {
 public:
  qzxgs();
  ~qzxgs();
  qzxgs(const qzxgs&) = delete;
  qzxgs& operator=(const qzxgs&) = delete;

  qzxgsobject object() const { return object_; }
  const std::string& text() const { return text_; }
  bool changed() const { return changed_; }
  bool compiled() const { return compiled_; }
  int runArgument() const { return runArg_; }
  // Passes over the current object: one per handled match and a last one
  // that found nothing (or failed).
  std::size_t passes() const { return passes_; }
  // The byte offsets of the match being handled, for a match callback that
  // works on bytes too (valid during the callback).
  std::size_t matchFirstBytes() const { return matchFirstBytes_; }
  std::size_t matchEndBytes() const { return matchEndBytes_; }

 private:
  struct Searcher;
  friend common::MsgCode qzxgsset(common::Env&, qzxgs&, const qzxgsdesc&);
  friend common::MsgCode qzxgsget(common::Env&, const qzxgs&, qzxgsdesc&);
  friend common::MsgCode qzxgscxinit(common::Env&, qzxgs&);
  friend common::MsgCode qzxgs1execute(common::Env&, qzxgs&, int);
  friend common::MsgCode qzxgsexecute(common::Env&, qzxgs&, int);

  int pass(common::Env& env);
  void handle(common::Env& env, std::size_t first, std::size_t firstBytes, std::size_t end,
              std::size_t endBytes);

  std::string pattern_;
  std::string replacement_;
  bool regex_ = false;
  bool matchCase_ = false;
  qzxgsnextfn nextObject_;
  qzxgsgettextfn getText_;
  qzxgsputtextfn putText_;
  qzxgsmatchfn match_;
  qzxgsobject object_ = nullptr;
  std::size_t startChars_ = 0;
  std::size_t startBytes_ = 0;

  std::unique_ptr<Searcher> searcher_;
  std::string text_;
  std::size_t base_ = 0;       // characters: where the current pass starts
  std::size_t position_ = 0;   // characters read so far by the streaming searcher
  std::size_t baseBytes_ = 0;  // byte offset of base_
  bool lastEmpty_ = false;     // the last handled match was empty
  int state_ = 1;              // 0 matched and handled, 1 finished, 2 failed
  common::MsgCode failCode_ = 0;
  bool compiled_ = false;
  bool changed_ = false;
  int runArg_ = 0;
  std::size_t passes_ = 0;
  std::size_t matchFirstBytes_ = 0;
  std::size_t matchEndBytes_ = 0;
};

// Null when the descriptor cannot be applied.
std::unique_ptr<qzxgs> qzxgscreate(common::Env& env, const qzxgsdesc& desc);
// Sets every field whose bit is in the mask. Setting the pattern, the
// replacement or the modes does not prepare the searcher: call qzxgscxinit.
common::MsgCode qzxgsset(common::Env& env, qzxgs& run, const qzxgsdesc& desc);
// Reads the fields whose bits are in the mask (texts are copies).
common::MsgCode qzxgsget(common::Env& env, const qzxgs& run, qzxgsdesc& desc);
// Prepares the searcher from the pattern and modes: qzxgs 4 for an empty
// pattern; for an expression that does not compile, the engine's reason
// followed by qzxgs 2.
common::MsgCode qzxgscxinit(common::Env& env, qzxgs& run);
// Searches every object the next-object callback gives, from the one after
// the current object; nothing without that callback.
common::MsgCode qzxgsexecute(common::Env& env, qzxgs& run, int arg);
// Searches the current object: get text, handle each match, put text.
common::MsgCode qzxgs1execute(common::Env& env, qzxgs& run, int arg);
// Releases the run and empties the handle. Returns 0.
common::MsgCode qzxgsdestroy(common::Env& env, std::unique_ptr<qzxgs>& run);

}  // namespace qz
