// TEXT_IO: text files and output to the interpreter.
#include "packages/builtin/blttextio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltmessages.h"
#include "packages/builtin/bltnatives.h"
#include "packages/builtin/bltsession.h"

namespace builtin {

// Texts are used up from left to right. The format "%s=%s" with the single text "a" gives "a=": a
// %s with no text left vanishes, and surplus texts are ignored. Inserted texts are not scanned
// again.
std::string formatPutf(std::string_view format, std::span<const std::string> texts) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next < texts.size()) out += texts[next++];
      ++i;
    } else if (c == '\\' && i + 1 < format.size() && format[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// getline's buffer, kept from line to line (freed with the thread).
struct LineBuffer {
  // getline may reallocate the buffer and updates both fields. It needs memory from malloc, or
  // null to start with, hence free in the destructor.
  char* data = nullptr;
  std::size_t capacity = 0;
  ~LineBuffer() { std::free(data); }
};

}  // namespace

LineStatus readLine(std::FILE* f, std::string_view& line) {
  line = {};
  // The view handed out points into this buffer, so it holds only until the next readLine on the
  // same thread.
  thread_local LineBuffer buffer;
  // getline reads the whole line at once, NUL bytes included.
  const ssize_t read = getline(&buffer.data, &buffer.capacity, f);
  if (read < 0) return std::ferror(f) ? LineStatus::ReadError : LineStatus::EndOfFile;
  std::size_t length = static_cast<std::size_t>(read);
  // Only the line feed is cut; a carriage return stays in the line. An empty line gives length 0
  // and Ok, and a last line without a line feed is Ok too.
  if (length > 0 && buffer.data[length - 1] == '\n') --length;
  // The whole line has been consumed by now, so after TooLong the next call starts at the
  // following line.
  if (length > kMaxLine) {
    line = std::string_view(buffer.data, kMaxLine);
    return LineStatus::TooLong;
  }
  line = std::string_view(buffer.data, length);
  return LineStatus::Ok;
}

namespace {

using engine::native::NativeCall;

// Held by the handle table through a shared pointer; the destructor closes a file the program
// never closed itself.
struct TextFile {
  std::FILE* file = nullptr;
  bool writing = false;
  ~TextFile() {
    if (file) std::fclose(file);
  }
};

// Pushes `code` (with its arguments) and raises TOOL_ERROR.
void fail(NativeCall& call, common::MsgCode code, std::initializer_list<std::string_view> args = {}) {
  if (code) PackageSession::of(call).errors().push(code, args);
  call.raise(kToolError);
}

// The file of argument 0: null when the handle is NULL (output then goes to
// the interpreter); `bad` when the handle names no open file (raised).
TextFile* fileOf(NativeCall& call, bool& bad) {
  // Null has two meanings, so callers must test `bad` before they take null for the interpreter.
  bad = false;
  HandleId id = 0;
  if (!Args(call).handle(0, id)) return nullptr;
  auto* f = PackageSession::of(call).handles().get<TextFile>(id, HandleKind::File);
  if (!f) {
    bad = true;
    fail(call, kNotOpenFile);
  }
  return f;
}

void put(NativeCall& call, TextFile* f, std::string_view text) {
  if (!f) {
    PackageSession::of(call).output(text);
    return;
  }
  if (!f->writing) {
    fail(call, kFileIo, {"the file is open for reading"});
    return;
  }
  if (std::fwrite(text.data(), 1, text.size(), f->file) != text.size()) fail(call, kFileIo, {std::strerror(errno)});
}

// FPUTS(handle, text)
void fputs(NativeCall& call) {
  bool bad;
  TextFile* f = fileOf(call, bad);
  if (bad) return;
  std::string text;
  Args(call).text(1, text);
  put(call, f, text);
}

// FNEWLINE(handle, count): without a file, one message per line feed.
void fnewline(NativeCall& call) {
  bool bad;
  TextFile* f = fileOf(call, bad);
  if (bad) return;
  std::int32_t n = 0;
  // A NULL count writes nothing and raises nothing.
  if (!Args(call).integer(1, n)) return;
  if (f) {
    // A file gets all line feeds in one write; a count of zero or less writes none.
    if (n > 0) put(call, f, std::string(static_cast<std::size_t>(n), '\n'));
    return;
  }
  for (std::int32_t k = 0; k < n && !call.raised(); ++k) put(call, nullptr, "\n");
}

// FPUTF(handle, format, count, five texts)
void fputf(NativeCall& call) {
  bool bad;
  TextFile* f = fileOf(call, bad);
  if (bad) return;
  Args a(call);
  std::string format;
  std::int32_t count = 0;
  a.text(1, format);
  a.integer(2, count);
  // The call carries five texts, in arguments 3 to 7. A count of 9 becomes 5, and a negative one
  // becomes 0 before the cast to an unsigned size could make it huge. A count of 2 reads arguments
  // 3 and 4.
  if (count < 0) count = 0;
  if (count > 5) count = 5;
  std::vector<std::string> texts(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < texts.size(); ++k) a.text(3 + k, texts[k]);
  put(call, f, formatPutf(format, texts));
}

// FOPEN_AUX(name, mode) -> handle
void fopen(NativeCall& call) {
  Args a(call);
  std::string name, mode;
  const bool haveName = a.text(0, name);
  a.text(1, mode);
  // Clearing bit 0x20 turns an ASCII small letter into its capital, and only the first character
  // counts, so "r" and "read" both open for reading. An empty mode becomes NUL and is refused
  // below.
  const char m = mode.empty() ? '\0' : static_cast<char>(mode[0] & ~0x20);
  if (m != 'R' && m != 'W' && m != 'A') {
    fail(call, kBadFileMode, {mode});
    return;
  }
  // The mode is checked first, so a call with neither a valid mode nor a name reports the mode.
  if (!haveName) {
    fail(call, kNoFile);
    return;
  }
  auto f = std::make_shared<TextFile>();
  f->writing = m != 'R';
  f->file = std::fopen(name.c_str(), m == 'R' ? "rb" : m == 'W' ? "wb" : "ab");
  if (!f->file) {
    fail(call, kCannotOpen, {name, std::strerror(errno)});
    return;
  }
  a.setHandle(2, PackageSession::of(call).handles().add(HandleKind::File, std::move(f)));
}

// FCLOSE_AUX(handle IN OUT): NULL does nothing; the handle comes back NULL.
void fclose(NativeCall& call) {
  Args a(call);
  HandleId id = 0;
  if (!a.handle(0, id)) return;
  auto f = PackageSession::of(call).handles().take(id, HandleKind::File);
  if (!f) {
    fail(call, kNotOpenFile);
    return;
  }
  auto* tf = static_cast<TextFile*>(f.get());
  const int rc = std::fclose(tf->file);
  // The stream is gone even when std::fclose reports a failure, so the pointer is cleared in
  // either case; otherwise the destructor would close it twice.
  tf->file = nullptr;
  a.setNull(0);
  if (rc != 0) fail(call, kFileIo, {std::strerror(errno)});
}

// GET_LINE_AUX(handle, line OUT)
void getLine(NativeCall& call) {
  bool bad;
  TextFile* f = fileOf(call, bad);
  if (bad) return;
  // Output without a file goes to the interpreter, but reading has no such fallback.
  if (!f) {
    fail(call, kNoFile);
    return;
  }
  if (f->writing) {
    fail(call, kFileIo, {"the file is open for writing"});
    return;
  }
  std::string_view line;
  // End of file and an overlong line raise their exceptions without an entry on the error stack; a
  // read error pushes one and raises TOOL_ERROR.
  switch (readLine(f->file, line)) {
    case LineStatus::Ok: Args(call).setText(1, line); return;
    case LineStatus::EndOfFile: call.raise(kNoDataFound); return;
    case LineStatus::TooLong: call.raise(kValueError); return;
    case LineStatus::ReadError: fail(call, kFileIo, {std::strerror(errno)}); return;
  }
}

}  // namespace

engine::native::NativeTable textIoNatives() { return {fputs, fnewline, fputf, fopen, fclose, getLine}; }

}  // namespace builtin
