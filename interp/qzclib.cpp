// What the library commands share: names of namespaces and libraries as typed, quoting names into command lines.
#include "interp/qzclib.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "store/codes.h"
#include "units/qzplstore.h"
#include "units/qzppu.h"
#include "interp/qzicd.h"

namespace qz {

namespace {

// Turns names as typed into namespaces and open libraries, makes units from source text, and
// checks and writes files for the library commands. Name lookups rest on walk, which steps from
// the root or the current namespace through the parts of a name; qzclopenlib joins it with the
// search among open libraries. Output goes through qzclout in the order open, write, commit, and
// the target changes only at the final rename. Most functions report failure by pushing an error
// and returning its code, while the plain lookups return null or an empty string.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Follows the first parts of the name down the tree and returns null at the first one missing.
// Unquoted parts are upper-cased: sales."Tax" looks for SALES, then Tax. A part beyond the end of
// the quoted flags counts as unquoted, and with zero parts the starting namespace itself is the
// answer.
qzpns* walk(qzpcx& cx, const qzisn& name, std::size_t parts) {
  qzpns* at = name.absolute ? cx.rootNamespace : cx.currentNamespace;
  for (std::size_t i = 0; at && i < parts; ++i) {
    const bool quoted = i < name.quoted.size() && name.quoted[i];
    at = qzpnschild(*at, quoted ? name.parts[i] : upper(name.parts[i]));
  }
  return at;
}

}  // namespace

qzpns* qzclleading(common::Env&, qzpcx& cx, const qzisn& name) {
  // The test for an empty name keeps the unsigned size from wrapping below zero. A name of one
  // part takes no step, so its leading namespace is the starting one.
  return walk(cx, name, name.parts.empty() ? 0 : name.parts.size() - 1);
}

qzpns* qzclnamespace(common::Env&, qzpcx& cx, const qzisn& name) { return walk(cx, name, name.parts.size()); }

std::string qzcllast(common::Env& env, const qzisn& name) {
  if (name.parts.empty()) return {};
  return qzisngname(env, kQzisnLast | kQzisnUpper, name).value_or("");
}

std::string qzclpath(common::Env& env, const qzisn& name) {
  return qzisngname(env, kQzisnPath, name).value_or("");
}

std::string qzclquote(std::string_view name) {
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '"') {
      out += "\"\"";
      // Steps over the second quote of a pair, which has just been written. Both a"b and a""b come
      // out as "a""b", while three quotes in a row become four.
      if (i + 1 < name.size() && name[i + 1] == '"') ++i;
    } else {
      out += name[i];
    }
  }
  return out + "\"";
}

std::string qzclword(common::Env& env, qzpcx& cx, common::MsgCode code) {
  std::string word;
  if (qzpstfind(env, cx, 0, code, word, 64)) return {};
  return upper(word);
}

qzpol* qzclopen(qzpns& ns, std::string_view name) {
  // A library opened from a quoted path is named after its file as written
  // ("old" for "dir/old.hvl") while an unquoted name is upper-cased (OLD):
  // the exact name first, newest first, then the one library whose name
  // differs only in case. Two such libraries leave the name unresolved.
  qzpol* blind = nullptr;
  int blindCount = 0;
  // The index is unsigned, so it is tested before it is lowered: with three libraries the loop
  // visits 2, 1, 0 and stops.
  for (std::size_t i = ns.open.count(); i-- > 0;) {
    qzpol* ol = ns.open.at(i);
    if (!ol->ns || !ol->ns->name) continue;
    const std::string& have = *ol->ns->name;
    if (have == name) return ol;
    // With both ends given, names of different length compare unequal without reading past the
    // shorter one.
    if (std::equal(have.begin(), have.end(), name.begin(), name.end(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        })) {
      // Only remembered, since an exact match may still follow. With Old and OLD open, the name
      // old counts two and gives null, while OLD is returned at once.
      blind = ol;
      ++blindCount;
    }
  }
  return blindCount == 1 ? blind : nullptr;
}

qzpol* qzclopenlib(common::Env& env, qzpcx& cx, const qzisn& name) {
  if (name.parts.empty()) return nullptr;
  const std::string last = qzcllast(env, name);
  qzpns* ns = qzclleading(env, cx, name);
  const bool bare = !name.absolute && name.parts.size() == 1;
  // A bare name climbs from parent to parent until a library matches. For any other name the step
  // sets null, so only the one namespace is searched.
  for (; ns; ns = bare ? ns->parent : nullptr)
    if (qzpol* ol = qzclopen(*ns, last)) return ol;
  return nullptr;
}

std::string qzclbasename(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  // A dot in first place does not start an extension: .profile stays whole, and dir/a.b.hvl gives
  // a.b. The directory is cut off first so that a dot in it does not count. qzclhasext follows the
  // same rule, and the two must stay in step.
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base);
}

bool qzclhasext(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  return dot != std::string_view::npos && dot > 0;
}

common::LocationRef qzcldblocation(std::string_view name) { return common::Location::database(name, 1); }

qzclout::~qzclout() { discard(); }

// Can be called in any state and more than once, because each member is cleared after use. After a
// successful commit both are empty, so the destructor leaves the finished file alone.
void qzclout::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

common::MsgCode qzclout::open(common::Env& env, std::string_view target, common::MsgCode failCode) {
  discard();
  target_ = std::string(target);
  namespace fs = std::filesystem;
  fs::path dir = fs::path(target_).parent_path();
  // The temporary file has to lie in the target's own directory, since a rename cannot cross file
  // systems.
  if (dir.empty()) dir = ".";
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  for (int tries = 0; tries < 16; ++tries) {
    char suffix[24];
    // The suffix is 3 characters and 16 hex digits, 19 in all and 20 with the closing null, which
    // fits the 24 bytes.
    std::snprintf(suffix, sizeof suffix, ".qz%016llx", static_cast<unsigned long long>(gen()));
    std::string candidate = (dir / (fs::path(target_).filename().string() + suffix)).string();
    // O_EXCL makes the call fail if the name exists, so no other file is opened or cut short. The
    // mode, less the umask, is also what the target has after the rename, whatever the replaced
    // file had.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      // Only a name already taken is worth another try. Other errors, such as a missing directory,
      // would come back for each name.
      if (errno == EEXIST) continue;
      break;
    }
    file_ = ::fdopen(fd, "w");
    if (!file_) {
      ::close(fd);
      ::unlink(candidate.c_str());
      break;
    }
    // Set only once the stream exists. Until then discard knows nothing of the file, which is why
    // the failed fdopen above removes it by hand.
    temp_ = std::move(candidate);
    return 0;
  }
  env.errors().push(failCode, {target_});
  return failCode;
}

bool qzclout::write(std::string_view text) {
  if (!file_ || failed_) return false;
  // A short write marks the whole output as failed: later writes return false and commit refuses.
  // True means only that the text was accepted, as it may still be in the buffer.
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
  return !failed_;
}

common::MsgCode qzclout::commit(common::Env& env, common::MsgCode failCode) {
  // The buffer must reach the system before fsync can bring it to disk, and both come before the
  // rename, so that the target's name does not move to incomplete data.
  bool ok = file_ && !failed_ && std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  // The close stands first in the expression so that it happens even when an earlier step failed.
  // Its own failure also prevents the rename.
  if (file_) ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    discard();
    env.errors().push(failCode, {target_});
    return failCode;
  }
  // The temporary name no longer exists, so the destructor must not try to remove it.
  temp_.clear();
  return 0;
}

common::MsgCode qzclreplace(common::Env& env, qzpcx& cx, std::string_view path, bool confirm,
                            common::MsgCode question, common::MsgCode refused) {
  std::error_code ec;
  // With an error code passed, exists does not throw. A path that cannot be examined counts as
  // absent, and the failure is left to the later write.
  if (!std::filesystem::exists(std::filesystem::path(std::string(path)), ec) || !confirm) return 0;
  int answer = 0;
  const std::string_view args[] = {path};
  if (common::MsgCode rc = qzpcxconfirm(env, cx, question, args, answer)) return rc;
  if (answer) return 0;
  env.errors().push(refused, {std::string(path)});
  return refused;
}

}  // namespace qz

namespace qz {

qzppu* qzclmakeunit(common::Env& env, qzpcx& cx, qzpns& ns, std::string_view source,
                    const std::array<std::uint32_t, 2>* storedWords) {
  // The view need not end in a null, but the attribute takes a C string. This copy supplies the
  // null and lives until qzppucreate has returned.
  const std::string text(source);
  qzppuattrs a;
  // The masks tell which fields are filled in. The stored words bit must be set exactly when the
  // field below is.
  a.words(pa::kSource | pa::kSourceLength, pb::kNamespace | (storedWords ? pb::kStoredWords : 0u));
  a.source.text = text.c_str();
  a.source.length = text.size();
  a.ns = &ns;
  if (storedWords) a.storedWords = *storedWords;
  return qzppucreate(env, cx, a);
}

int qzcleachunit(common::Env& env, std::vector<qzikp>& list, common::MsgCode noName,
                 const std::function<int(const qzisn& name, std::uint32_t kinds)>& each) {
  bool spec = false, body = false;
  qzikpspecbody(list, spec, body);
  // Each pass takes one unit keyword off the list, which ends the loop and leaves the other
  // keywords to the caller. With no unit keyword the answer is 0 and the callback never runs, so a
  // command that needs one must test for it beforehand.
  while (auto k = qzikpprogunitfnd(list)) {
    std::uint32_t kinds = 0;
    if (qzikpputype(env, *k, spec, body, kinds)) return 1;
    for (const qzisn& name : k->names) {
      if (name.parts.empty()) {
        env.errors().push(noName);
        return 1;
      }
      if (int rc = each(name, kinds)) return rc;
    }
  }
  return 0;
}

common::MsgCode qzcllibfile(common::Env& env, const std::string& found) {
  // Read only and closed at once: the file is left as it is.
  std::unique_ptr<store::Store> st = qzplstorefile(found);
  std::unique_ptr<store::Session> s = st->open(env, store::Access::Read);
  // A failed open may push nothing, and then the general refusal stands in, so that the result is
  // not 0.
  if (!s) return env.errors().count() ? env.errors().last() : store::codes::kNotStore;
  common::ErrorFrame frame(env.errors());
  s->close(env);
  return 0;
}

bool qzcllibdirectory(common::Env& env, qzpcx& cx, std::string_view name,
                      std::span<const std::string_view> extensions) {
  if (name.empty() || !cx.searchPath) return false;
  std::vector<std::string> places;
  if (name.front() == '/') {
    // An absolute name gets one empty place, which adds nothing in front of it below.
    places.emplace_back();
  } else {
    for (const common::LocationRef& loc : cx.searchPath->locations())
      if (loc && loc->kind == common::Location::Kind::File) places.push_back(loc->name);
  }
  // Extensions form the outer loop: the first one is tried in all places before the second is
  // tried in any.
  for (std::string_view ext : extensions)
    for (const std::string& place : places) {
      std::string file(name);
      if (!ext.empty()) (file += '.') += ext;
      const std::string path = place.empty() || place.back() == '/' ? place + file : place + '/' + file;
      std::error_code ec;
      if (std::filesystem::is_directory(path, ec)) {
        env.errors().push(common::msgcode("qzclf", 2), {path});
        return true;
      }
    }
  return false;
}

std::optional<qzisn> qzcllibwhere(common::Env& env, std::vector<qzikp>& list, common::MsgCode usage, bool& file,
                                  bool& database) {
  file = qzikpfnd(list, kw::File).has_value();
  database = qzikpfnd(list, kw::Database).has_value();
  if (!file && !database) file = database = true;
  auto lib = qzikpfnd(list, kw::Lib);
  if (!lib || lib->names.empty()) {
    env.errors().push(usage);
    return std::nullopt;
  }
  return lib->names.front();
}

}  // namespace qz
