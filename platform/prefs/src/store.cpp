// The preference store: small typed settings kept per user in an INI-style file in the user's configuration.
#include "prefs/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

namespace prefs {
namespace {

namespace fs = std::filesystem;

// The path lives in a function-local static that is built on first use. prefsPath reads it and
// setPrefsPath assigns through the returned reference; an empty string means no override is set.
std::string& pathOverride() {
  static std::string path;
  return path;
}

// The result is a view into the caller's buffer, so it is valid only as long as that buffer.
// Dropping a trailing '\r' lets files with CRLF line ends parse like the others.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Keeps names that parse can read back: a key starting with '[' or '#' would be taken for a header
// or a comment, and '=' would end the key early. Inner blanks are allowed, and bytes from 0x80 up
// pass because the loop compares them as unsigned.
bool validName(std::string_view name) {
  if (name.empty() || trim(name).size() != name.size()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '[' || c == ']' || c == '=' || c == '#') return false;
  return true;
}

// One line of the file: kept as read unless it is the value being changed.
struct Line {
  enum Kind { Other, Section, Value } kind = Other;
  // parse fills this for values too. put empties it on the value it changes, which tells the
  // writing loop to format that line anew.
  std::string text;  // the line as read (Other, Section)
  std::string name;  // section or key name
  PrefValue value;
};

// When error is set, lines holds only what came before the bad line, so callers test error first.
struct Parsed {
  std::vector<Line> lines;
  std::string error;  // the first unreadable line, with file and line number
};

// A text value holds no control character; blanks at its end would not
// survive the trimming of the line.
bool validText(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  // Blanks at the start need no check, because the "str:" prefix shields them from trim.
  return text.empty() || (text.back() != ' ' && text.back() != '\t');
}

// Inverse of formatValue. "u16:65535" gives a value, while "u16:65536", "u16:-1", "u16:0x10" and a
// bare "u16:" give none.
std::optional<PrefValue> parseValue(std::string_view v) {
  PrefValue out;
  std::uint64_t limit;
  if (v.starts_with("str:")) {
    out.type = PrefType::Text;
    // Everything after the prefix is the text, so "str:" alone is a valid empty text.
    out.text = std::string(v.substr(4));
    return out;
  }
  if (v.starts_with("u16:")) {
    out.type = PrefType::U16;
    limit = 0xFFFF;
  } else if (v.starts_with("u32:")) {
    out.type = PrefType::U32;
    limit = 0xFFFFFFFF;
  } else {
    return std::nullopt;
  }
  v.remove_prefix(4);
  // Parsing into 64 bits lets one comparison with limit serve both widths: 65536 is read whole and
  // then refused, not cut down to 0.
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Comparing end with the end of the input refuses trailing characters, as in "u16:12x", where
  // from_chars stops at the x without an error.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n > limit) return std::nullopt;
  out.value = static_cast<std::uint32_t>(n);
  return out;
}

std::string formatValue(const PrefValue& v) {
  if (v.type == PrefType::Text) return "str:" + v.text;
  return (v.type == PrefType::U16 ? "u16:" : "u32:") + std::to_string(v.value);
}

// Works in one pass and stops at the first bad line. Comments and blank lines are kept as entries
// so that put can write them back in place.
Parsed parse(const std::string& path, std::string_view text) {
  Parsed p;
  std::vector<std::string> seenSections;
  std::vector<std::string> seenKeys;  // keys of the current section
  std::size_t number = 0;
  auto fail = [&](std::string_view why) {
    p.error = path + ":" + std::to_string(number) + ": " + std::string(why);
  };
  while (!text.empty()) {
    ++number;
    std::size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    // A final '\n' leaves nothing to read, so it adds no empty last line; a last line without '\n'
    // is still read.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    std::string_view t = trim(raw);
    Line line;
    line.text = std::string(raw);
    if (t.empty() || t.front() == '#') {
      p.lines.push_back(std::move(line));
      continue;
    }
    if (t.front() == '[') {
      // The test for ']' must come first: for a lone "[" it fails, and size() - 2 is never
      // computed on a length of 1. "[]" is refused because its name is empty.
      if (t.back() != ']' || !validName(t.substr(1, t.size() - 2))) {
        fail("not a section header");
        return p;
      }
      line.kind = Line::Section;
      line.name = std::string(t.substr(1, t.size() - 2));
      for (const auto& s : seenSections)
        if (s == line.name) {
          fail("section [" + line.name + "] given twice");
          return p;
        }
      seenSections.push_back(line.name);
      // Keys need to be unique only within their section, so the same key may stand under two
      // headers.
      seenKeys.clear();
      p.lines.push_back(std::move(line));
      continue;
    }
    // The first '=' splits the line, so a text value may itself contain '='.
    std::size_t eq = t.find('=');
    if (seenSections.empty() || eq == std::string_view::npos) {
      fail(seenSections.empty() ? "value outside a section" : "not a \"key = type:number\" line");
      return p;
    }
    std::string_view key = trim(t.substr(0, eq));
    auto value = parseValue(trim(t.substr(eq + 1)));
    if (!validName(key) || !value) {
      fail(!validName(key) ? "invalid key name" : "value is not u16:N or u32:N within range, nor str:text");
      return p;
    }
    for (const auto& k : seenKeys)
      if (k == key) {
        fail("key " + std::string(key) + " given twice");
        return p;
      }
    seenKeys.emplace_back(key);
    line.kind = Line::Value;
    line.name = std::string(key);
    line.value = *value;
    p.lines.push_back(std::move(line));
  }
  return p;
}

// Reads the file; a missing file reads as empty. False on a read failure.
bool readFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Only a file known to be absent counts as empty. If existence cannot be determined the read
    // fails; otherwise put would take the settings for empty and replace them with a single value.
    if (!fs::exists(path, ec) && !ec) return true;
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  text = s.str();
  return true;
}

// A read failure and a parse failure both arrive in Parsed::error, while a missing file gives no
// lines and no error.
Parsed load(const std::string& path) {
  std::string text;
  Parsed p;
  if (!readFile(path, text, p.error)) return p;
  return parse(path, text);
}

// Holds an exclusive lock on "<path>.lock" (the file itself is replaced by
// rename, so it cannot carry the lock) for a read-modify-write.
class WriteLock {
 public:
  // Blocks until any other holder lets go. The folder must already exist, and the caller must
  // check held(), since a failure here is only recorded as fd_ being -1.
  explicit WriteLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~WriteLock() {
    // Closing the descriptor releases the lock; the lock file itself stays for the next writer.
    if (fd_ >= 0) ::close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes `text` to a fresh file beside `path`, flushes it to disk and renames
// it over `path`; the folder is flushed too so the rename survives a crash.
bool replaceFile(const std::string& path, std::string_view text, std::string& error) {
  fs::path target(path);
  // The temporary file goes in the target's own folder because rename cannot move a file across
  // file systems.
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::random_device rd;
  for (int tries = 0; tries < 16; ++tries) {
    std::string temp = (dir / (target.filename().string() + ".tmp" + std::to_string(rd()))).string();
    // O_EXCL makes a name already in use fail with EEXIST, which leads to another random name, up
    // to 16 tries. The new file replaces the old one, so the preferences end up with mode 0600,
    // less the umask.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
      // write may take only part of the data: if 60 of 100 bytes go out, done becomes 60 and the
      // next pass sends the other 40.
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
      // The new file is already in place here, so a failure to flush the folder does not turn the
      // result into an error.
      int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
      }
      return true;
    }
    error = path + ": cannot be written: " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  error = path + ": cannot create a temporary file: " + std::strerror(errno);
  return false;
}

}  // namespace

// The first source that is set wins: the override, HALVEC_PREFS, XDG_CONFIG_HOME if absolute, then
// HOME, or the current folder without one. It is worked out on each call; with HOME=/h alone the
// result is /h/.config/halvec/prefs.ini.
std::string prefsPath() {
  if (!pathOverride().empty()) return pathOverride();
  if (const char* p = std::getenv("HALVEC_PREFS"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && x[0] == '/')
    return (fs::path(x) / "halvec" / "prefs.ini").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : ".") / ".config" / "halvec" / "prefs.ini").string();
}

void setPrefsPath(std::string_view path) { pathOverride() = std::string(path); }

PrefStore::PrefStore(std::string path) : path_(std::move(path)) {}

// Reads the file afresh on each call and takes no lock: replaceFile swaps in a complete file by
// rename, so a reader opens either the old content or the new. One unreadable line anywhere makes
// every lookup fail.
PrefLookup PrefStore::get(std::string_view section, std::string_view key) const {
  PrefLookup out;
  Parsed p = load(path_);
  if (!p.error.empty()) {
    out.status = PrefStatus::Failed;
    out.error = p.error;
    return out;
  }
  bool inSection = false;
  for (const Line& l : p.lines) {
    if (l.kind == Line::Section) inSection = l.name == section;
    if (inSection && l.kind == Line::Value && l.name == key) {
      out.status = PrefStatus::Found;
      out.value = l.value;
      return out;
    }
  }
  return out;
}

// A key that is not found or a failed read passes through unchanged. Types must match exactly: a
// stored u16 asked for as U32 is a failure, not a widening.
PrefLookup PrefStore::get(std::string_view section, std::string_view key, PrefType type) const {
  PrefLookup out = get(section, key);
  if (out.status == PrefStatus::Found && out.value.type != type) {
    out.status = PrefStatus::Failed;
    out.error = path_ + ": [" + std::string(section) + "] " + std::string(key) + " holds " +
                (out.value.type == PrefType::Text ? "a text"
                 : out.value.type == PrefType::U16 ? "a 16-bit value"
                                                   : "a 32-bit value");
  }
  return out;
}

// Checks its arguments before touching the disk, then reads, edits and replaces the file under one
// lock. Any failure before the final rename leaves the existing preferences as they were.
bool PrefStore::put(std::string_view section, std::string_view key, PrefValue value, std::string& error) {
  if (!validName(section) || !validName(key)) {
    error = "invalid preference name [" + std::string(section) + "] " + std::string(key);
    return false;
  }
  if (value.type == PrefType::U16 && value.value > 0xFFFF) {
    error = "value " + std::to_string(value.value) + " does not fit 16 bits";
    return false;
  }
  if (value.type != PrefType::U16 && value.type != PrefType::U32 && value.type != PrefType::Text) {
    error = "unknown preference type";
    return false;
  }
  if (value.type == PrefType::Text && !validText(value.text)) {
    error = "a preference text holds no line break or control character and ends in no blank";
    return false;
  }
  std::error_code ec;
  fs::path parent = fs::path(path_).parent_path();
  // Must come before the lock, whose file lives in the same folder. A folder that already exists
  // is not an error.
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) {
    error = parent.string() + ": cannot be created: " + ec.message();
    return false;
  }
  // Taken before load and held until return, so two writers cannot both start from the same
  // content and lose one of the changes.
  WriteLock lock(path_);
  if (!lock.held()) {
    error = path_ + ".lock: cannot be locked: " + std::strerror(errno);
    return false;
  }
  Parsed p = load(path_);
  // A file that does not parse is never rewritten, so its content stays for the user to mend.
  if (!p.error.empty()) {
    error = p.error;
    return false;
  }
  // Find the key in its section, else the place after the section's last value.
  std::optional<std::size_t> sectionAt, insertAt;
  // sectionAt records that the section was found, and insertAt where a new key would go. With
  // "[a]", "x = u16:1", a blank line and "[b]", adding y to [a] gives insertAt 2, which puts y
  // ahead of the blank line.
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    const Line& l = p.lines[i];
    if (l.kind == Line::Section) {
      if (sectionAt) break;
      if (l.name == section) sectionAt = insertAt = i + 1;
      continue;
    }
    if (!sectionAt || l.kind != Line::Value) continue;
    if (l.name == key) {
      p.lines[i].text.clear();
      // With sectionAt set and insertAt empty, neither branch below adds a line; the value is
      // changed where it stands.
      insertAt.reset();
      p.lines[i].value = value;
      break;
    }
    insertAt = i + 1;
  }
  std::string newLine = std::string(key) + " = " + formatValue(value);
  if (!sectionAt) {
    // Puts one blank line before the new section, unless the file is empty or already ends in one.
    if (!p.lines.empty() && !trim(p.lines.back().text).empty()) p.lines.push_back({});
    p.lines.push_back({Line::Section, "[" + std::string(section) + "]", std::string(section), {}});
    p.lines.push_back({Line::Value, newLine, std::string(key), value});
  } else if (insertAt) {
    p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(*insertAt),
                   Line{Line::Value, newLine, std::string(key), value});
  }
  std::string text;
  // Untouched lines go back exactly as read, including their spacing and any '\r'; only the
  // changed value is formatted again.
  for (const Line& l : p.lines) {
    if (l.kind == Line::Value && l.text.empty())
      text += l.name + " = " + formatValue(l.value);
    else
      text += l.text;
    text += '\n';
  }
  return replaceFile(path_, text, error);
}

}  // namespace prefs
