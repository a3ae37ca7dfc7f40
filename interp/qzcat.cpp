// ATTACH and DETACH: libraries in files or in the database made callable in
// a namespace at a chosen place of its search order, and detached again.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpal.h"
#include "units/qzpns.h"
#include "units/qzppa.h"

namespace qz {

namespace {

// Several constants hold the same value: kAtNoNamespaceName and kAtAttachingFile are both number 3
// of qzcat. The class noted beside a constant tells its text apart, so a code must go to the kind
// of call that fits it: the error stack, a printed message or a question.
constexpr common::MsgCode kAtUsage = common::msgcode("qzcat", 1);
constexpr common::MsgCode kAtNoFile = common::msgcode("qzcat", 2);
constexpr common::MsgCode kAtNoNamespaceName = common::msgcode("qzcat", 3);
constexpr common::MsgCode kAtPositions = common::msgcode("qzcat", 4);
constexpr common::MsgCode kAtNoDatabase = common::msgcode("qzcat", 5);
constexpr common::MsgCode kAtDatabaseFailed = common::msgcode("qzcat", 6);
constexpr common::MsgCode kAtNoNamespace = common::msgcode("qzcat", 7);
constexpr common::MsgCode kAtAttachingFile = common::msgcode("qzcat", 3);  // class s
constexpr common::MsgCode kAtAttachingDb = common::msgcode("qzcat", 5);    // class s
constexpr common::MsgCode kAtSearchOrder = common::msgcode("qzcat", 6);    // class s
constexpr common::MsgCode kAtBackslash = common::msgcode("qzcat", 1);      // class c
constexpr common::MsgCode kDtUsage = common::msgcode("qzcdt", 1);
constexpr common::MsgCode kDtNotAttached = common::msgcode("qzcdt", 2);
constexpr common::MsgCode kDtDetaching = common::msgcode("qzcdt", 2);  // class s

// A part without an entry in quoted counts as unquoted, so quoted may be shorter than parts.
qzpnsqname qname(const qzisn& name) {
  qzpnsqname q;
  q.absolute = name.absolute;
  for (std::size_t i = 0; i < name.parts.size(); ++i)
    q.parts.push_back({name.parts[i], i < name.quoted.size() && name.quoted[i]});
  return q;
}

// The word only fills the position text of the attach messages, so the lookup's result is not
// passed on.
std::string lowerWord(common::Env& env, qzpcx& cx, common::MsgCode code) {
  std::string w;
  qzpstfind(env, cx, 0, code, w, 30);
  return w;
}

// Restores the current namespace on every path.
class KeepCurrent {
 public:
  KeepCurrent(common::Env& env, qzpcx& cx) : env_(env), cx_(cx), saved_(cx.currentNamespace) {}
  ~KeepCurrent() {
    // Nothing is set when the namespace is unchanged or when none was current at the start.
    if (cx_.currentNamespace != saved_ && saved_) qzpnscurrent(env_, saved_);
  }
  KeepCurrent(const KeepCurrent&) = delete;
  KeepCurrent& operator=(const KeepCurrent&) = delete;

 private:
  common::Env& env_;
  qzpcx& cx_;
  qzpns* saved_;
};

// Settles the namespace first, then the place in its search order, then the library, so a bad
// position is refused before any file or database is searched. Returns 0 when the library is
// attached, also when it already was, and 1 on failure.
int attach(common::Env& env, qziin& in, std::vector<qzikp>& list) {
  qzpcx& cx = in.session();
  const bool confirm = !qzikpfnd(list, kw::Noconfirm);
  qzpns* ns = cx.currentNamespace;
  if (auto n = qzikpfnd(list, kw::Namespace)) {
    if (n->names.empty()) {
      env.errors().push(kAtNoNamespaceName);
      return 1;
    }
    ns = qzclnamespace(env, cx, n->names.front());
    if (!ns) {
      env.errors().push(kAtNoNamespace, {qzclpath(env, n->names.front())});
      return 1;
    }
  }
  if (!ns) return 1;
  // The place in the search order.
  std::uint32_t mode = 0;
  long index = 0;
  std::string posWord, posText;
  int positions = 0;
  const std::string searchOrder = lowerWord(env, cx, kAtSearchOrder);
  if (qzikpfnd(list, 105)) {  // END
    ++positions;
    mode = 1;
    posWord = lowerWord(env, cx, common::msgcode("qzikw", kw::After));
    posText = searchOrder;
  }
  // AFTER and BEFORE given together both pass through here and raise positions to 2, which the
  // check below refuses, so the index left by the second is never used.
  for (int id : {static_cast<int>(kw::After), static_cast<int>(kw::Before)}) {
    auto k = qzikpfnd(list, id);
    if (!k) continue;
    ++positions;
    if (k->names.empty()) {
      env.errors().push(kAtUsage);
      return 1;
    }
    std::size_t at = 0;
    if (qzpnsalindex(env, *ns, qname(k->names.front()), at)) return 1;
    mode = 2;
    // Both words share mode 2: if the named entry is found at 3, AFTER passes 3 and BEFORE passes
    // 2.
    index = static_cast<long>(at) - (id == kw::Before ? 1 : 0);
    posWord = lowerWord(env, cx, common::msgcode("qzikw", id));
    posText = qzclpath(env, k->names.front());
  }
  // START is also the default. With no position word the count goes from 0 to 1 and passes; START
  // together with END makes 2 and is refused.
  if (qzikpfnd(list, 104) || positions == 0) {  // START
    ++positions;
    mode = 0;
    posWord = lowerWord(env, cx, common::msgcode("qzikw", kw::Before));
    posText = searchOrder;
  }
  if (positions > 1) {
    env.errors().push(kAtPositions);
    return 1;
  }
  bool file = false, database = false;
  const std::optional<qzisn> named = qzcllibwhere(env, list, kAtUsage, file, database);
  if (!named) return 1;
  const qzisn& name = *named;
  const std::string path = qzclpath(env, name);
  const std::string last = qzcllast(env, name);
  // Turns the outcome of qzpalcreate into a return code. The popped error would otherwise stay on
  // the stack after a success.
  auto done = [&](qzpal* al) {
    if (!al) {
      // Already attached there: nothing more to do.
      if (env.errors().last() != kQzpalAttached) return 1;
      env.errors().pop();
      return 0;
    }
    return 0;
  };
  // A library not sought as a file goes straight to the database; one that may be either gets
  // there only after the file search reports not found.
  bool tryDatabase = !file;
  if (file) {
    if (path.empty()) {
      env.errors().push(kAtUsage);
      return 1;
    }
    std::string found;
    if (qzppalibrary(env, cx, path, found, kQzppaAttach)) {
      // Only a plain not found may lead on to the database; every other error stays on the stack
      // and ends the command.
      if (env.errors().last() != kQzppaNotFound) return 1;
      env.errors().pop();
      // A name without extension that may also be in the database skips this check and is looked
      // for there.
      if ((qzclhasext(path) || !database) &&
          qzcllibdirectory(env, cx, path, qzppaextensions(cx, kQzppaAttach)))
        return 1;
      if (!database) {
        env.errors().push(kAtNoFile, {path});
        return 1;
      }
      tryDatabase = true;
    } else {
      if (qzcllibfile(env, found)) return 1;
      std::string given = path;
      if (path.find('\\') != std::string::npos) {
        // NOCONFIRM leaves yes at 1, so a path with a backslash is then cut to the found file's
        // base name without a question. Answering no keeps the path as typed.
        int yes = 1;
        const std::string_view args[] = {path};
        if (confirm && qzpcxconfirm(env, cx, kAtBackslash, args, yes)) return 1;
        if (yes) given = qzclbasename(found);
      }
      const std::string_view args[] = {found, posWord, posText};
      // Printed before the attachment is made, so it also appears when the library turns out to be
      // attached already.
      qziinprintf(env, in, kAtAttachingFile, args);
      qzpalattrs a;
      a.mask = kQzpalNamespace | kQzpalPlacement | kQzpalName | kQzpalLocation | kQzpalGivenName;
      a.ns = ns;
      a.placement = mode;
      a.position = index;
      a.name = qzclbasename(last);
      a.location = common::Location::file(found);
      a.givenName = given;
      if (done(qzpalcreate(env, cx, a))) return 1;
    }
  }
  if (tryDatabase) {
    if (last.empty()) {
      env.errors().push(kAtUsage);
      return 1;
    }
    if (!qzclconnected(cx)) {
      // Said first, so the reason stands above what could not be done.
      env.errors().push(kQzclNotConnected);
      // Here file is true only if the file search has already failed, so the message names the
      // file rather than the database.
      env.errors().push(file ? kAtNoFile : kAtNoDatabase, {last});
      return 1;
    }
    qzpalattrs a;
    a.mask = kQzpalNamespace | kQzpalPlacement | kQzpalName | kQzpalLocation;
    a.ns = ns;
    a.placement = mode;
    a.position = index;
    a.name = last;
    a.location = qzcldblocation(last);
    qzpal* al = qzpalcreate(env, cx, a);
    if (!al && env.errors().last() != kQzpalAttached) {
      // The library service's reason stays under the command's own message.
      env.errors().push(file ? kAtDatabaseFailed : kAtNoDatabase, {last});
      return 1;
    }
    if (!al) env.errors().pop();
    const std::string where = "DATABASE";
    const std::string_view args[] = {last, where, posWord, posText};
    qziinprintf(env, in, kAtAttachingDb, args);
  }
  return 0;
}

}  // namespace

// Works on a copy of the keywords, so the parsed statement keeps its own list.
int qzcatexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  const int rc = attach(env, in, list);
  if (rc) return rc;
  // This check follows the attachment, so a 1 from here does not undo it.
  return qzikpextra(env, in.session(), list) ? 1 : 0;
}

// Handles the names in order and stops at the first failure. With A, B and C given and B not
// attached, A is already detached and C is left alone.
int qzcdtexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  KeepCurrent keep(env, cx);
  auto lib = qzikpfnd(list, kw::Lib);
  if (!lib) {
    env.errors().push(kDtUsage);
    return 1;
  }
  for (const qzisn& name : lib->names) {
    if (name.parts.empty()) {
      env.errors().push(kDtUsage);
      return 1;
    }
    const std::string last = qzcllast(env, name);
    qzpns* ns = qzclleading(env, cx, name);
    if (!ns) {
      env.errors().push(kDtNotAttached, {last});
      return 1;
    }
    // Each name may lie in another namespace, which is made current before its library is looked
    // up and detached; keep puts the first one back on return.
    if (qzpnscurrent(env, ns)) return 1;
    qzpal* al = qzpns00allfind(env, *ns, last);
    if (!al) {
      env.errors().push(kDtNotAttached, {last});
      return 1;
    }
    const std::string_view args[] = {last};
    qziinprintf(env, in, kDtDetaching, args);
    if (qzpaldestroy(env, al)) return 1;
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz
