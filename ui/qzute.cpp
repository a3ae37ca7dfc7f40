// Text import and export.
#include "ui/qzute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/env.h"
#include "common/regex.h"
#include "nls/nls.h"
#include "prefs/resource.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzusr.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;
namespace fs = std::filesystem;

// The chosen path, "" when the user cancelled; qzute 2 pushed when the
// dialog cannot run.
common::MsgCode choose(UiContext& ui, std::string_view dialog, std::string& path) {
  path.clear();
  const toolkit::Status st = ui.runFileDialog(dialog, path);
  // Cancelling returns 0 just as a choice does, so callers have to test the path for empty before
  // they use it.
  if (st == toolkit::Status::Cancelled) return 0;
  if (st != toolkit::Status::Ok) {
    path.clear();
    ui.env().errors().push(kUteNoDialog);
    return kUteNoDialog;
  }
  return 0;
}

}  // namespace

std::string withDefaultExtension(std::string_view path, std::string_view extension) {
  const fs::path p{std::string(path)};
  std::string out(path);
  // "a/unit" becomes "a/unit.hvs" with the extension "hvs", while "a/unit.sql" is kept. A path
  // ending in a slash has no file name and is kept too. A leading dot starts no extension, so
  // ".unit" becomes ".unit.hvs".
  if (!p.filename().empty() && !p.filename().has_extension()) out.append(".").append(extension);
  return out;
}

common::MsgCode checkImported(common::Env& env, std::string_view bytes, std::string_view path) {
  // NUL needs its own test because it is a well-formed UTF-8 character. An empty text passes.
  if (bytes.find('\0') != std::string_view::npos || !nls::isValidUtf8(bytes)) {
    env.errors().push(kUteNotText, {path});
    return kUteNotText;
  }
  return 0;
}

common::MsgCode readTextFile(common::Env& env, std::string_view path, std::string& text) {
  text.clear();
  std::error_code ec;
  std::ifstream in;
  if (!fs::is_directory(fs::path{std::string(path)}, ec)) in.open(std::string(path), std::ios::binary);
  if (!in) {
    env.errors().push(kUteCannotOpen, {path});
    return kUteCannotOpen;
  }
  // To the end of the file, whatever its length.
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    text.clear();
    env.errors().push(kUteCannotOpen, {path});
    return kUteCannotOpen;
  }
  // The error is already pushed by checkImported; the text is emptied so that refused bytes do not
  // reach the caller.
  if (common::MsgCode rc = checkImported(env, text, path)) {
    text.clear();
    return rc;
  }
  return 0;
}

common::MsgCode writeTextFile(common::Env& env, std::string_view path, std::string_view text) {
  const std::string target(path);
  // A new name beside the target, made with the permissions a new file
  // gets (the umask applies), or those of the file it replaces.
  std::string temp;
  int fd = -1;
  // Only a name already taken leads to another attempt, for instance a.hvs.tmp4711_0 and then
  // a.hvs.tmp4711_1 in process 4711. Another error, such as a missing directory, would come back
  // for every name and ends the loop at once.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
    // O_EXCL makes the open fail on an existing name instead of writing into a file that belongs
    // to something else. The name lies in the target's directory because rename cannot move a file
    // across file systems.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  bool ok = fd >= 0;
  if (ok) {
    struct stat old {};
    // fchmod is not subject to the umask, so the old mode is taken over exactly; the mask 07777
    // drops the file type bits. Without an old file the mode from open stands.
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on from done. An interrupted call
    // is repeated, and a result of 0 counts as failure, which keeps the loop from running forever.
    // An empty text skips the loop and gives an empty file.
    while (ok && done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    // The calls stand left of "&& ok" so that they run even after a failed write; otherwise the
    // descriptor would stay open. fsync comes before the rename, so the target name is not moved
    // to data that has not reached the disk.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
  }
  if (!ok) {
    env.errors().push(kUteCannotWrite, {path});
    return kUteCannotWrite;
  }
  return 0;
}

common::MsgCode importFile(UiContext& ui, toolkit::Control editor, std::string_view path) {
  std::string text;
  if (common::MsgCode rc = readTextFile(ui.env(), path, text)) return rc;
  // Leaving before the replace matters: putting an empty text over a selection would delete it.
  if (text.empty()) return 0;
  ed::Attributes a;
  a.mask = ed::Caret | ed::Selection;
  if (common::MsgCode rc = ui.pushStatus(ed::get(ui.session(), editor, a))) return rc;
  // Over a selection made forwards; else at the caret.
  const bool forwards = a.selectionStart.line < a.selectionEnd.line ||
                        (a.selectionStart.line == a.selectionEnd.line && a.selectionStart.column < a.selectionEnd.column);
  const ed::Position from = forwards ? a.selectionStart : a.caret, to = forwards ? a.selectionEnd : a.caret;
  if (common::MsgCode rc = ui.pushStatus(ed::replace(ui.session(), editor, from, to, text))) return rc;
  ed::replaceDone(ui.session(), editor);
  return 0;
}

common::MsgCode exportFile(UiContext& ui, toolkit::Control editor, std::string_view path) {
  ed::Attributes a;
  a.mask = ed::Text | ed::Selection;
  if (common::MsgCode rc = ui.pushStatus(ed::get(ui.session(), editor, a))) return rc;
  // A view into a.text, which lives until the write below has returned.
  std::string_view out = a.text;
  if (!(a.selectionStart == a.selectionEnd)) {
    const TextLines lines(a.text);
    std::size_t first = lines.offset(a.selectionStart), end = lines.offset(a.selectionEnd);
    // A selection made backwards has its start behind its end; without the swap b1 - b0 would wrap
    // round as an unsigned number.
    if (first > end) std::swap(first, end);
    // substr counts bytes, and a UTF-8 character may take several, so the offsets are converted
    // first.
    const std::size_t b0 = common::TextPos::at(a.text, first).bytes, b1 = common::TextPos::at(a.text, end).bytes;
    out = out.substr(b0, b1 - b0);
  }
  return writeTextFile(ui.env(), path, out);
}

common::MsgCode importText(UiContext& ui, toolkit::Control editor) {
  std::string path;
  if (common::MsgCode rc = choose(ui, "qzute_import", path)) return rc;
  if (path.empty()) return 0;
  std::error_code ec;
  // An existing file wins under the name as given: "notes" is read if it is there, else
  // "notes.hvs" is tried. With ec a file system error counts as not existing instead of throwing.
  if (!fs::exists(fs::path{path}, ec)) path = withDefaultExtension(path);
  return importFile(ui, editor, path);
}

common::MsgCode exportText(UiContext& ui, toolkit::Control editor) {
  std::string path;
  if (common::MsgCode rc = choose(ui, "qzute_export", path)) return rc;
  // Unlike the import there is no look at existing files: "notes" is written as "notes.hvs" even
  // when a file "notes" exists.
  return path.empty() ? 0 : exportFile(ui, editor, withDefaultExtension(path));
}

common::MsgCode exportChosen(UiContext& ui, std::string_view text, std::string_view extension) {
  std::string path;
  if (common::MsgCode rc = choose(ui, "qzute_export", path)) return rc;
  return path.empty() ? 0 : writeTextFile(ui.env(), withDefaultExtension(path, extension), text);
}

}  // namespace ui
