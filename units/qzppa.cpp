// File types by extension, the search for a library file along the session's search path.
#include "units/qzppa.h"

#include <array>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/sqzfi.h"

namespace qz {

using common::Env;
using common::MsgCode;

namespace {

// Turns a file name into a type number through one table, and chooses the extensions the search
// path tries from the session's mode and the purpose. The same table gives the letter that starts
// a qualified name, so an entry added there serves both lookups. Failures go on the error stack;
// searching and naming also return the code, while the type lookup returns 0 with the unknown
// type.
struct FileType {
  std::string_view extension;
  int type;
  char letter;
};

constexpr std::array<FileType, 10> kTypes{{
    {"hvl", kQzppaLibrary, 'L'},
    {"hvx", kQzppaExecutable, 'X'},
    {"hvd", kQzppaLibraryText, 'P'},
    {"hvs", kQzppaSource, 'S'},
    {"java", kQzppaJava, 'J'},
    {"tsb", kQzppaSiblingBinary, 'B'},
    {"tsx", kQzppaSiblingExecutable, 'F'},
    {"hvo", kQzppaObject, 'O'},
    {"class", kQzppaClass, 'C'},
    {"log", kQzppaLog, 'G'},
}};

// Only A to Z are folded, so the result does not depend on the locale: "HVL" equals "hvl", and
// other bytes must match exactly.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 2> kEditList{"hvl", ""};
constexpr std::array<std::string_view, 3> kCompileList{"hvl", "hvx", ""};
// The reverse of the order above: when both files exist under one name, this list meets the hvx
// file first.
constexpr std::array<std::string_view, 3> kRunList{"hvx", "hvl", ""};

}  // namespace

MsgCode qzppagftype(Env& env, std::optional<std::string_view> fileName,
                    const common::Location* location, int& type) {
  type = kQzppaUnknown;
  std::string name;
  if (fileName) name = *fileName;
  else if (location) name = location->name;
  else {
    env.errors().push(kQzppaNoName);
    return 0;
  }
  std::optional<std::string> ext = sqzfiextension(env, name);
  if (!ext) {
    env.errors().push(kQzppaNoName, {name});
    return 0;
  }
  for (const FileType& t : kTypes)
    if (equalNoCase(*ext, t.extension)) {
      type = t.type;
      break;
    }
  return 0;
}

char qzppatypeletter(int type) {
  for (const FileType& t : kTypes)
    if (t.type == type) return t.letter;
  return 'D';
}

// An attach gets the edit list only in an unrestricted session with the attach-files feature;
// otherwise the ability to compile decides between the other two lists.
std::span<const std::string_view> qzppaextensions(const qzpcx& cx, int purpose) {
  // The first rule that fits decides.
  if (purpose != kQzppaAttach ||
      (!(cx.mode & kQzpcxRestricted) && (cx.mode & kQzpcxFeatureAttachFiles)))
    return kEditList;
  if (cx.canCompile || (cx.mode & kQzpcxFeatureCompile)) return kCompileList;
  return kRunList;
}

MsgCode qzppalibrary(Env& env, qzpcx& cx, std::string_view name, std::string& found,
                     int purpose) {
  return qzppanresolve(env, cx, name, found, qzppaextensions(cx, purpose));
}

MsgCode qzppanresolve(Env& env, qzpcx& cx, std::string_view name, std::string& found,
                      std::span<const std::string_view> extensions) {
  if (!cx.searchPath) {
    env.errors().push(kQzppaNoSearchPath, {name});
    return kQzppaNoSearchPath;
  }
  std::optional<std::string> path = cx.searchPath->resolve(name, extensions);
  if (!path) {
    env.errors().push(kQzppaNotFound, {name});
    return kQzppaNotFound;
  }
  found = *path;
  return 0;
}

MsgCode qzppansgqname(Env& env, std::string& out, std::size_t size, std::string_view base,
                      int type, std::string_view qualifier) {
  out.clear();
  // Room for the bytes before the terminator, which itself takes one more
  // byte of the size less one.
  std::size_t room = size >= 2 ? size - 2 : 0;
  auto tooLong = [&] {
    out.clear();
    env.errors().push(kQzppaTooLong, {base});
    return kQzppaTooLong;
  };
  // Also keeps the unsigned subtractions below from wrapping, since the letter takes one byte.
  if (room < 1) return tooLong();
  out += qzppatypeletter(type);
  if (!qualifier.empty()) {
    // Leave room for its mark and for at least one byte of the base name
    // with its mark.
    if (room - out.size() < 4) return tooLong();
    // The 3 bytes held back are this mark, one base byte and its mark. With size 10, room is 8:
    // the letter takes 1, a six-byte qualifier is cut to 4 plus its mark, and the base keeps 1
    // byte plus its mark, 8 in all.
    std::size_t keep = std::min(qualifier.size(), room - out.size() - 3);
    out.append(qualifier.substr(0, keep));
    out += '\x01';
  }
  if (room - out.size() < 2) return tooLong();
  std::size_t keep = std::min(base.size(), room - out.size() - 1);
  out.append(base.substr(0, keep));
  out += '\x01';
  return 0;
}

MsgCode qzppagqname(Env& env, std::string& out, std::size_t size, std::string_view base,
                    int type) {
  return qzppansgqname(env, out, size, base, type, {});
}

}  // namespace qz
