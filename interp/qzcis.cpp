// INSERT: copies of program units made in an open library or a namespace
// and compiled there; entries added to the session's search path.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpsp.h"

namespace qz {

namespace {

// Runs one command in two forms: it adds directories to the session's search path, or copies units
// into a library's or a plain namespace. qzcisexecute takes its option keywords off a working copy
// of the keyword list, so that what remains names the units, and hands each name to insertUnits.
// There each source unit is read, checked against the target for a unit of the same name and kind,
// then rebuilt from its text and compiled. The command stops at the first error, and copies made
// before it stay in the target.
constexpr common::MsgCode kIsUsage = common::msgcode("qzcis", 1);
constexpr common::MsgCode kIsNoUnits = common::msgcode("qzcis", 2);
constexpr common::MsgCode kIsNoLibrary = common::msgcode("qzcis", 3);
constexpr common::MsgCode kIsPathUsage = common::msgcode("qzcis", 4);
constexpr common::MsgCode kIsNoNamespace = common::msgcode("qzcis", 5);
constexpr common::MsgCode kIsNoNamespaceName = common::msgcode("qzcis", 6);
// The numbers start again here, so kIsAskReplace and kIsUsage hold the same value. Which text is
// meant depends on the call that receives the code: the confirmation, the printing call or the
// error stack. A code moved from one of these to another would show a different message.
constexpr common::MsgCode kIsAskReplace = common::msgcode("qzcis", 1);   // class c
constexpr common::MsgCode kIsToLibrary = common::msgcode("qzcis", 2);    // class s
constexpr common::MsgCode kIsDirectory = common::msgcode("qzcis", 3);    // class s
constexpr common::MsgCode kIsDefault = common::msgcode("qzcis", 4);      // class s
constexpr common::MsgCode kIsBuiltin = common::msgcode("qzcis", 5);      // class s
constexpr common::MsgCode kIsToNamespace = common::msgcode("qzcis", 6);  // class s
constexpr common::MsgCode kIsUniqueName = common::msgcode("qzcis", 7);   // class s
constexpr common::MsgCode kIsUniqueNumber = common::msgcode("qzcis", 8); // class s
constexpr common::MsgCode kIsNoUniqueName = common::msgcode("qzcis", 9);
constexpr int kSilent = 87, kDefaultKw = kw::Default, kDirectory = kw::Directory, kStrip = 79, kNosource = 85,
              kNocode = 109, kUnique = 98;
constexpr std::uint32_t kEveryOrigin = 0x3f;

// The defaults suit a namespace target. The three flags on the last line are read from the command
// only when library is set, and reach the new unit only through the stored words that insertUnits
// passes for a library.
struct Options {
  bool library = false;
  bool reportBuiltins = true;
  bool confirm = true;
  bool unique = false;
  bool nosource = false, strip = false, nocode = false;
};

// A name no unit of the target bears: the session's numbers are tried until
// one is free.
std::optional<std::string> uniqueName(common::Env& env, qziin& in, qzpns& target, const std::string& name) {
  qzpcx& cx = in.session();
  // A name of 25 characters takes the format that holds both name and number. One of 26 takes the
  // format with the number alone, and gets an empty list of texts to match.
  const bool shortName = name.size() <= 25;
  std::string format;
  if (qzpstfind(env, cx, 0, shortName ? kIsUniqueName : kIsUniqueNumber, format)) return std::nullopt;
  // Each try draws a new number from the session, so a repeat of the command does not begin again
  // at the same name. After 1000 taken names the search gives up with an error.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::int32_t n = qzpcxidgen(cx);
    const std::string_view texts[] = {name};
    const std::int32_t ints[] = {n};
    std::string out;
    if (qzxstprintf(env, out, 35, format, shortName ? std::span<const std::string_view>(texts)
                                                    : std::span<const std::string_view>(), ints))
      return std::nullopt;
    // The test covers units of any kind, wider than the caller's clash test, which looks at one
    // kind. The new name therefore meets no unit of another kind either.
    if (qzpns07do_pumtch(env, &target, out, kQzppuAnyKind, kEveryOrigin).empty()) return out;
  }
  env.errors().push(kIsNoUniqueName, {name});
  return std::nullopt;
}

// Returns 0 or the code of the error pushed. Zero also covers a replacement the user declined, so
// it does not prove that a copy was made.
common::MsgCode insertUnits(common::Env& env, qziin& in, const qzisn& unitName, std::uint32_t kinds,
                            const qzisn& targetName, const Options& o) {
  qzpcx& cx = in.session();
  qzpns* from = qzclleading(env, cx, unitName);
  // A bare name in a session without a current namespace arrives here as null and is looked up in
  // the root.
  if (!from) from = cx.rootNamespace;
  const std::string name = qzcllast(env, unitName);
  std::vector<qzppu*> sources = qzpns07do_pumtch(env, from, name, kinds, kEveryOrigin);
  if (sources.empty()) {
    env.errors().push(kQzikpNoUnit, {std::string(qzpputname(env, cx, kinds)), name});
    return kQzikpNoUnit;
  }
  const std::string targetLast = qzcllast(env, targetName);
  qzpns* target = qzclnamespace(env, cx, targetName);
  // A namespace without an owner is not a library's, so for LIB it counts as not found and gets
  // the library message rather than the namespace one.
  if (target && o.library && !target->owner) target = nullptr;
  if (!target) {
    env.errors().push(o.library ? kIsNoLibrary : kIsNoNamespace, {targetLast});
    return o.library ? kIsNoLibrary : kIsNoNamespace;
  }
  // The root has no name of its own: it is told as the prompt names it.
  const std::string targetWord = target->name ? targetLast : std::string("/");
  std::array<std::uint32_t, 2> words{cx.storedFormOptions[0], cx.storedFormOptions[1]};
  // This test must come before the options are applied: they set the top bit of the first word,
  // after which it could no longer be zero and the defaults would be missed.
  if (words[0] == 0) words = {kQzppuStoredWordDefault, kQzppuStoredWordDefault};
  auto option = [&](bool on, std::uint32_t bit) {
    if (!on) return;
    // The top bit of the first word goes with any bit set in the second. STRIP and NOSOURCE
    // together add 0x40000 and 0x20000, so the second word gains 0x60000.
    words[0] |= 0x80000000u;
    words[1] |= bit;
  };
  option(o.strip, 0x40000);
  option(o.nocode, 0x20000000);
  option(o.nosource, 0x20000);
  for (qzppu* unit : sources) {
    const std::string unitNameText = qzppugname(env, cx, *unit).value_or(name);
    // Built-in units are passed over without ending the command. Only the message about them
    // depends on the option.
    if (unit->is(kQzppuBuiltin)) {
      if (o.reportBuiltins) {
        const std::string_view args[] = {unitNameText};
        qziinprintf(env, in, kIsBuiltin, args);
      }
      continue;
    }
    const std::string kindWord(qzpputname(env, cx, unit->kind));
    const std::string_view args[] = {kindWord, unitNameText, targetWord};
    qziinprintf(env, in, o.library ? kIsToLibrary : kIsToNamespace, args);
    // A copy is made from the source: a unit kept as an image alone has none.
    if (qzppuimageonly(*unit)) {
      env.errors().push(kQzppuNoSource, {unitNameText});
      return kQzppuNoSource;
    }
    std::optional<std::string> source = qzppugsource(env, *unit);
    if (!source) return env.errors().last();
    // Read now: a unit inserted into its own namespace is the unit it replaces.
    const bool stub = unit->is(kQzppuDependencyStub) || unit->is(kQzppuStoredStub);
    // Only units of the same kind clash, so a specification and a body of one name can stand side
    // by side in the target.
    std::vector<qzppu*> clashes = qzpns07do_pumtch(env, target, unitNameText, unit->kind, kEveryOrigin);
    if (!clashes.empty()) {
      if (o.unique) {
        std::optional<std::string> fresh = uniqueName(env, in, *target, unitNameText);
        if (!fresh) return env.errors().last();
        std::optional<std::string> renamed;
        // The copy takes its name from its text, so the new name has to be written into the source
        // itself. When no changed text comes back, the source is used as it stands.
        if (common::MsgCode rc = qzpspaddowner(env, *source, std::nullopt, *fresh, renamed)) return rc;
        if (renamed) source = std::move(renamed);
      } else {
        if (o.confirm) {
          int yes = 0;
          const std::string_view q[] = {unitNameText};
          if (common::MsgCode rc = qzpcxconfirm(env, cx, kIsAskReplace, q, yes)) return rc;
          // Declining ends the work on this name, including its remaining kinds, but is no error:
          // the caller goes on with the next name typed.
          if (!yes) return 0;
        }
        // The destroyed unit may be the source itself. From here on use only the values already
        // read, not the unit.
        if (common::MsgCode rc = qzppudestroy(env, clashes.front())) return rc;
      }
    }
    qzppu* copy = qzclmakeunit(env, cx, *target, *source, o.library ? &words : nullptr);
    if (!copy) return env.errors().last();
    // The copy of a stub is left uncompiled. For other units only kQzppuCompileFailed ends the
    // command.
    if (!stub)
      if (qzppucompile(env, *copy) == kQzppuCompileFailed) return env.errors().last();
    qzppuattrs clear;
    clear.words(pa::kModified);
    clear.modified = 0;
    // Done last, so that the copy ends up marked unmodified whatever its creation and compilation
    // did to the mark.
    qzppuset(env, *copy, clear);
  }
  return 0;
}

int insertPath(common::Env& env, qziin& in, std::vector<qzikp>& list) {
  qzpcx& cx = in.session();
  if (!cx.searchPath) cx.searchPath = std::make_unique<common::SearchPath>();
  const bool front = qzikpfnd(list, kw::Before).has_value();
  // The answer is not needed, since the end is the default place. The call takes the word off the
  // list, where qzikpextra would otherwise meet it.
  if (!front) qzikpfnd(list, kw::After);
  std::string posWord;
  qzpstfind(env, cx, 0, common::msgcode("qzikw", front ? kw::Before : kw::After), posWord, 30);
  // New entries are gathered here first, so a bad directory name further on leaves the search path
  // as it was.
  std::vector<common::LocationRef> entries;
  if (auto dirs = qzikpfnd(list, kDirectory)) {
    if (dirs->names.empty()) {
      env.errors().push(kIsPathUsage);
      return 1;
    }
    for (const qzisn& d : dirs->names) {
      const std::string path = qzclpath(env, d);
      if (path.empty()) {
        env.errors().push(kIsPathUsage);
        return 1;
      }
      const std::string_view args[] = {path, posWord};
      qziinprintf(env, in, kIsDirectory, args);
      entries.push_back(common::Location::file(path));
    }
  } else if (qzikpfnd(list, kDefaultKw)) {
    const std::string_view args[] = {posWord};
    qziinprintf(env, in, kIsDefault, args);
    entries.push_back(common::Location::file(""));
  } else {
    env.errors().push(kIsPathUsage);
    return 1;
  }
  std::vector<common::LocationRef> all = cx.searchPath->locations();
  for (auto& e : entries) {
    // Each entry in turn goes to the very front: A and B placed before X give B, A, X. Placed
    // after X they give X, A, B.
    if (front) all.insert(all.begin(), e);
    else all.push_back(e);
  }
  auto fresh = std::make_unique<common::SearchPath>();
  for (auto& e : all) fresh->append(e);
  cx.searchPath = std::move(fresh);
  return 0;
}

}  // namespace

int qzcisexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  Options o;
  o.confirm = !qzikpfnd(list, kw::Noconfirm);
  o.unique = qzikpfnd(list, kUnique).has_value();
  if (qzikpfnd(list, kw::Path)) {
    // The path is changed before leftover keywords are checked, so a result of 1 can follow a
    // change that has taken effect.
    if (insertPath(env, in, list)) return 1;
    return qzikpextra(env, cx, list) ? 1 : 0;
  }
  std::optional<qzikp> target = qzikpfnd(list, kw::Lib);
  if (target) {
    o.library = true;
    if (target->names.empty()) {
      env.errors().push(kIsUsage);
      return 1;
    }
  } else {
    target = qzikpfnd(list, kw::Namespace);
    if (!target) {
      env.errors().push(kIsUsage);
      return 1;
    }
    if (target->names.empty()) {
      env.errors().push(kIsNoNamespaceName);
      return 1;
    }
  }
  bool spec = false, body = false;
  qzikpspecbody(list, spec, body);
  // For a namespace target these words are not taken off the list, so the loop below hands them to
  // qzikpputype like unit keywords.
  if (o.library) {
    o.strip = qzikpfnd(list, kStrip).has_value();
    o.nocode = qzikpfnd(list, kNocode).has_value();
    o.nosource = qzikpfnd(list, kNosource).has_value();
    if (qzikpfnd(list, kSilent)) o.reportBuiltins = false;
  }
  if (list.empty()) {
    env.errors().push(kIsNoUnits);
    return 1;
  }
  while (!list.empty()) {
    qzikp k = list.front();
    list.erase(list.begin());
    std::uint32_t kinds = 0;
    if (qzikpputype(env, k, spec, body, kinds)) return 1;
    for (const qzisn& name : k.names) {
      if (name.parts.empty()) continue;
      // Only the first name after LIB or NAMESPACE serves as target, and it is resolved anew for
      // each unit name.
      if (insertUnits(env, in, name, kinds, target->names.front(), o)) return 1;
    }
  }
  return 0;
}

}  // namespace qz
