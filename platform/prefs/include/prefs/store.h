// The preference store: small typed settings kept per user in an INI-style
// file in the user's configuration folder.
//
// File format (UTF-8):
//
//   # a comment
//   [JavaImporter]
//   ImportOptions = u16:9
//   [WKConvert]
//   SkipConvert = u32:4094
//   [OLE2]
//   PlugIns = str:/opt/plugins/libone.so:/opt/plugins/libtwo.so
//
// - A section header is "[name]"; a value line is "key = type:number" with
//   type u16 or u32 and a decimal number that fits the type, or
//   "key = str:text" with a text of printable characters (no line break,
//   no trailing blank; it may be empty). Section and key
//   names are printable characters other than "[", "]", "=" and "#",
//   without leading or trailing blanks.
// - Blank lines and comments are kept when the file is written again;
//   a line the store cannot read makes every read and write of that file fail
//   with the file and line named, and the file is never overwritten then.
//
// Every read goes to the file, so two programs sharing it see each other's
// writes. A write re-reads the file under an exclusive lock, changes one
// value, and replaces the file atomically (a temporary file in the same
// folder, flushed to disk, renamed over the old one): a crash leaves either
// the old file or the new one, and another program's values are kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace prefs {

// Type codes as the callers store them: 16-bit and 32-bit values, and texts.
enum class PrefType : std::uint16_t { Text = 1, U16 = 3, U32 = 9 };

struct PrefValue {
  PrefType type = PrefType::U32;
  std::uint32_t value = 0;
  std::string text;  // a Text value
};

// What a read found. Absent (the file, the section or the key is missing)
// is not a failure: callers then use their default.
enum class PrefStatus { Found = 0, Absent = 3, Failed = 4 };

struct PrefLookup {
  PrefStatus status = PrefStatus::Absent;
  PrefValue value;
  std::string error;  // set when Failed
};

// The default file: $XDG_CONFIG_HOME/halvec/prefs.ini, else
// $HOME/.config/halvec/prefs.ini; HALVEC_PREFS names another file, and
// setPrefsPath overrides both (an empty text restores the default).
std::string prefsPath();
void setPrefsPath(std::string_view path);

class PrefStore {
 public:
  // The store of one file; nothing is read until a value is asked for.
  explicit PrefStore(std::string path = prefsPath());

  const std::string& path() const { return path_; }

  PrefLookup get(std::string_view section, std::string_view key) const;
  // Reads a value of the given type: a value of the other type is a
  // failure, not a conversion.
  PrefLookup get(std::string_view section, std::string_view key, PrefType type) const;

  // Sets one value (creating the folder, file and section when needed).
  // False with `error` set when the names or the value are invalid or the
  // file cannot be read or written; the file is then unchanged.
  bool put(std::string_view section, std::string_view key, PrefValue value, std::string& error);

 private:
  std::string path_;
};

}  // namespace prefs
