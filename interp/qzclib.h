// What the library commands share: names of namespaces and libraries as
// typed, quoting names into command lines, the words of commands and
// keywords, and output files written beside their target and moved into
// place only when complete.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/location.h"
#include "common/msgcode.h"
#include "interp/qzisn.h"

namespace common { class Env; }

namespace qz {

class qziin;
class qzpcx;
class qzpns;
class qzpol;
struct qzikp;

// The namespace the name's leading parts select (from the root for an
// absolute name, else from the current namespace); null when there is none.
qzpns* qzclleading(common::Env& env, qzpcx& cx, const qzisn& name);
// The namespace the whole name names; null when there is none.
qzpns* qzclnamespace(common::Env& env, qzpcx& cx, const qzisn& name);
// The last part, upper-cased unless quoted.
std::string qzcllast(common::Env& env, const qzisn& name);
// The whole path as typed, parts joined with "/".
std::string qzclpath(common::Env& env, const qzisn& name);
// The name in double quotes, so that a command line reads it back as one
// quoted part whatever it holds: a lone quote inside is doubled, a doubled
// one (the scanner's own form of a quote) is kept.
std::string qzclquote(std::string_view name);
// A command or keyword word from the resources, upper-cased.
std::string qzclword(common::Env& env, qzpcx& cx, common::MsgCode code);
// The open library of that name among the namespace's own open libraries.
qzpol* qzclopen(qzpns& ns, std::string_view name);
// The open library a name as typed names: the leading parts' namespace's
// own first; a bare name is also looked for in the enclosing namespaces, so
// that inside a library's namespace its own name still finds it.
qzpol* qzclopenlib(common::Env& env, qzpcx& cx, const qzisn& name);
// The file name without directory and extension.
std::string qzclbasename(std::string_view path);
// True when the last part of the path has an extension.
bool qzclhasext(std::string_view path);

// Calls `each` once per unit name of the command's unit keywords, in the
// order typed, with the kinds the keyword and SPEC or BODY select. A
// keyword naming no unit pushes `noName`. Stops at the first nonzero
// answer and returns it.
int qzcleachunit(common::Env& env, std::vector<qzikp>& list, common::MsgCode noName,
                 const std::function<int(const qzisn& name, std::uint32_t kinds)>& each);

// Where a library command looks (FILE, DATABASE; neither typed means both)
// and the name after LIB; none, with `usage` pushed, when LIB names nothing.
std::optional<qzisn> qzcllibwhere(common::Env& env, std::vector<qzikp>& list, common::MsgCode usage, bool& file,
                                  bool& database);

// Before a library file found along the search path is opened or attached:
// 0 when it reads as a library store, else the store's refusal, which names
// that file (never a working copy made of it), pushed.
common::MsgCode qzcllibfile(common::Env& env, const std::string& found);
// When no library file of the name was found: whether the name, as written or
// with one of the extensions, is a directory along the search path; qzclf 2
// naming it pushed when it is. Asked only of a name that cannot be a
// database library's (it has an extension, or FILE was given).
bool qzcllibdirectory(common::Env& env, qzpcx& cx, std::string_view name,
                      std::span<const std::string_view> extensions);

// Whether the session has a database connection.
bool qzclconnected(const qzpcx& cx);

// Stored units of the connected database (the dictionary's ALL_SOURCE and
// ALL_USERS): whether the owner exists, and the source of a unit of that
// owner, name and object type ("PROCEDURE", "PACKAGE BODY" ...) as stored,
// none when there is no such unit. Errors of the database are pushed as
// qzcls 1 with its text.
common::MsgCode qzclownerexists(common::Env& env, qzpcx& cx, std::string_view owner, bool& exists);
common::MsgCode qzclstoredsource(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name,
                                 std::string_view type, std::optional<std::string>& source);
// The connected user's name.
std::string qzcluser(qzpcx& cx);
// OWNER.NAME of a dotted name (unquoted parts upper-cased, a missing owner
// the connected user's); qzcls 2 for more than two parts, qzcls 3 for a
// part longer than a database name may be, never cut.
common::MsgCode qzclownername(common::Env& env, qzpcx& cx, const qzisn& name, std::string& owner,
                              std::string& unit);
// The object types of the unit kinds, in the order stored units are looked
// for: functions, procedures, package specification, package body.
struct qzclstoredgroup {
  std::uint32_t kinds;
  const char* type;
};
std::span<const qzclstoredgroup> qzclstoredgroups();
// A database location for a library of the current connection.
common::LocationRef qzcldblocation(std::string_view name);

inline constexpr common::MsgCode kQzclNotConnected = common::msgcode("qzikp", 4);

// An output file: written to a new file of a random name made exclusively
// in the target's directory, and moved over the target by commit. A file
// never committed is removed, so a failed write leaves the target as it was.
class qzclout {
 public:
  qzclout() = default;
  ~qzclout();
  qzclout(const qzclout&) = delete;
  qzclout& operator=(const qzclout&) = delete;

  // 0, or `failCode` with the target pushed when the file cannot be made.
  common::MsgCode open(common::Env& env, std::string_view target, common::MsgCode failCode);
  bool write(std::string_view text);
  // Flushes, syncs and renames; 0 or `failCode` with the target.
  common::MsgCode commit(common::Env& env, common::MsgCode failCode);
  const std::string& temporary() const { return temp_; }

 private:
  void discard();
  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Before replacing an existing file: 0 when the file does not exist or the
// user agrees (at once without `confirm`), else `refused` pushed.
common::MsgCode qzclreplace(common::Env& env, qzpcx& cx, std::string_view path, bool confirm,
                            common::MsgCode question, common::MsgCode refused);

}  // namespace qz

namespace qz {
class qzppu;
// A new program unit of the namespace with the text as its source; its name
// and kind come from the text. None with the error pushed.
qzppu* qzclmakeunit(common::Env& env, qzpcx& cx, qzpns& ns, std::string_view source,
                    const std::array<std::uint32_t, 2>* storedWords = nullptr);
}  // namespace qz
