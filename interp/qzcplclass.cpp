// The classification of a statement typed at the prompt: whether it changes database objects or privileges.
#include "interp/qzcplclass.h"

#include <cctype>

#include "common/token_scan.h"

namespace qz {

namespace {

using common::Tok;
using common::Verdict;

// States of the object-name scan.
enum : std::uint32_t {
  // The state matters only once an object word is found; until then the step goes by c.verb and
  // c.object and leaves it alone, so the scan has to start at kAfterObject. The Java states mirror
  // the plain ones but add a wait for the word that introduces the name.
  kAfterObject = 0, kAfterName = 1, kAfterDot = 2,
  kJava = 100, kJavaName = 101, kJavaAfterName = 102, kJavaAfterDot = 103,
};

// A text that starts with none of these gets no verb, and qzcplexecute then evaluates it locally
// instead of sending it to the database.
bool isVerb(Tok t) {
  switch (t) {
    case Tok::KwCreate: case Tok::KwAlter: case Tok::KwDrop: case Tok::KwSet: case Tok::KwGrant:
    case Tok::KwRevoke: case Tok::KwRename: case Tok::KwTruncate: case Tok::KwAnalyze:
    case Tok::KwAssociate: case Tok::KwDisassociate: case Tok::KwAudit: case Tok::KwNoaudit:
    case Tok::KwComment: case Tok::KwCall: case Tok::KwExplain:
      return true;
    default:
      return false;
  }
}

// Words that may stand between the verb and the object, such as OR REPLACE in CREATE OR REPLACE
// VIEW. A word missing here and in isObjectWord ends the scan without an object.
bool isSkipWord(Tok t) {
  switch (t) {
    case Tok::KwOr: case Tok::KwReplace: case Tok::KwAnd: case Tok::KwCompile: case Tok::KwResolve:
    case Tok::KwForce: case Tok::KwNoforce:
      return true;
    default:
      return common::isComment(t);
  }
}

bool isObjectWord(Tok t) {
  switch (t) {
    case Tok::KwPackage: case Tok::KwProcedure: case Tok::KwFunction: case Tok::KwType:
    case Tok::KwTrigger: case Tok::KwTable: case Tok::KwView:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Gives a name the form the dictionary holds. Unquoted emp becomes EMP; a quoted name loses its
// outer quotes, keeps its case and has each doubled quote reduced to one, so "a""b" becomes a"b.
std::string qzcplname(std::string_view typed) {
  std::string out;
  if (typed.size() >= 2 && typed.front() == '"') {
    const std::string_view inner = typed.substr(1, typed.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
  }
  out.reserve(typed.size());
  for (char ch : typed) out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// Runs a small state machine over the tokens and keeps only the name tokens, two at most. For
// CREATE OR REPLACE PACKAGE BODY scott.emp the verb is CREATE, OR and REPLACE are skipped, PACKAGE
// becomes the object and BODY sets body; scott and emp are kept, giving owner and name. Both stay
// as typed, quotes included, so callers pass them through qzcplname.
qzcplclass qzcplclassify(std::string_view text) {
  qzcplclass c;
  auto step = [&c](std::uint32_t& state, const common::Token& tok) -> Verdict {
    const Tok t = tok.tok;
    if (c.verb == Tok::None) {
      if (!isVerb(t)) return Verdict::Stop;
      c.verb = t;
      // The other verbs need nothing more: GRANT, for one, is complete with its verb alone and no
      // object.
      const bool more = t == Tok::KwCreate || t == Tok::KwAlter || t == Tok::KwDrop || t == Tok::KwSet;
      return more ? Verdict::Skip : Verdict::Stop;
    }
    if (c.verb == Tok::KwSet) {
      // Of the SET statements only SET ROLE counts; the verb is taken back for the others, so they
      // are treated as local text.
      if (t != Tok::KwRole) c.verb = Tok::None;
      return Verdict::Stop;
    }
    if (c.object == Tok::None) {
      if (isSkipWord(t)) return Verdict::Skip;
      if (t == Tok::KwJava) {
        c.object = t;
        state = kJava;
        return Verdict::Skip;
      }
      if (isObjectWord(t)) {
        c.object = t;
        return Verdict::Skip;
      }
      // CREATE INDEX ends here: the verb stands, but there is no object and so no name.
      return Verdict::Stop;
    }
    switch (state) {
      case kAfterObject:
        // Only the first BODY is the keyword; a second one is tried as the name.
        if (t == Tok::KwBody && !c.body) {
          c.body = true;
          return Verdict::Skip;
        }
        if (common::isComment(t)) return Verdict::Skip;
        state = kAfterName;
        return common::isNameLike(t) ? Verdict::KeepGo : Verdict::Stop;
      case kAfterName:
        if (t == Tok::Period) {
          state = kAfterDot;
          return Verdict::Skip;
        }
        return Verdict::Stop;
      case kAfterDot:
        return common::isNameLike(t) ? Verdict::KeepStop : Verdict::Stop;
      case kJava:
        if (t == Tok::KwClass || t == Tok::KwSource || t == Tok::KwResource || t == Tok::JavaObjectWord) {
          c.object = t;
          // DROP JAVA CLASS x has its name next, while a CREATE keeps skipping words until NAMED
          // or JavaNameWord announces it. Without either, the name stays unset.
          if (c.verb != Tok::KwCreate) state = kJavaName;
          return Verdict::Skip;
        }
        if (t == Tok::KwNamed || t == Tok::JavaNameWord) state = kJavaName;
        return Verdict::Skip;
      case kJavaName:
        state = kJavaAfterName;
        return common::isNameLike(t) ? Verdict::KeepGo : Verdict::Stop;
      case kJavaAfterName:
        if (t == Tok::Period) {
          state = kJavaAfterDot;
          return Verdict::Skip;
        }
        return Verdict::Stop;
      case kJavaAfterDot:
        return common::isNameLike(t) ? Verdict::KeepStop : Verdict::Stop;
      default:
        return Verdict::Stop;
    }
  };
  common::TokenScan scan(text, step);
  if (c.verb == Tok::None || c.object == Tok::None) return c;
  // Two kept tokens are owner and name in that order; a single one is the name, and the owner is
  // left for the caller to fill.
  if (scan.count() >= 2) {
    c.owner = std::string(scan.tokenText(0));
    c.name = std::string(scan.tokenText(1));
  } else if (scan.count() == 1) {
    c.name = std::string(scan.tokenText(0));
  }
  return c;
}

// True for stored units and Java objects, whose source has semicolons of its own. CREATE TABLE,
// CREATE VIEW, a CREATE without a known object and all other verbs are cut at the first semicolon.
bool qzcplkeepssemicolons(const qzcplclass& c) {
  return c.verb == Tok::KwCreate && c.object != Tok::None && c.object != Tok::KwTable &&
         c.object != Tok::KwView;
}

}  // namespace qz

namespace qz {

// Works on tokens, so a semicolon inside a comment does not cut. "COMMIT; x" gives "COMMIT" and a
// lone ";" gives an empty string; nullopt means there was no semicolon at all.
std::optional<std::string> qzcplcut(std::string_view text) {
  auto step = [](std::uint32_t&, const common::Token& t) {
    return t.tok == common::Tok::Semicolon ? common::Verdict::KeepStop : common::Verdict::Skip;
  };
  common::TokenScan scan(text, step);
  if (scan.count() == 0) return std::nullopt;
  return std::string(text.substr(0, scan.info(0)->offset));
}

bool qzcplhasinto(std::string_view text) {
  auto step = [](std::uint32_t&, const common::Token& t) {
    return t.tok == common::Tok::KwInto ? common::Verdict::KeepStop : common::Verdict::Skip;
  };
  common::TokenScan scan(text, step);
  return scan.count() == 1;
}

// The scan stops at whichever of INTO and FROM comes first: SELECT a INTO b FROM t is true, while
// an INTO after FROM does not count. With neither, count() is 0 and code(0) is not read.
bool qzcplselectinto(std::string_view text) {
  auto step = [](std::uint32_t&, const common::Token& t) {
    return t.tok == common::Tok::KwInto || t.tok == common::Tok::KwFrom ? common::Verdict::KeepStop
                                                                        : common::Verdict::Skip;
  };
  common::TokenScan scan(text, step);
  return scan.count() == 1 && scan.code(0) == common::Tok::KwInto;
}

}  // namespace qz
