// Files opened by name: byte reads and writes, text lines of any length.
// Every failure pushes a coded error (common/codes.h) naming the file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common {

class Env;

class File {
 public:
  enum class Mode { Read, Write, Append };  // Write replaces the file's content
  enum class LineStatus { Line, End, Error };
  static constexpr int kEnd = -1;    // getc: end of file
  static constexpr int kError = -2;  // getc: read failed, error pushed

  // Opens the file, or pushes cmnsv 1/2/3 (name, reason) and gives nullptr.
  // A directory is refused for every mode.
  static std::unique_ptr<File> open(Env& env, std::string_view name, Mode mode);
  // Takes over an open descriptor (read and write); used for temporary files.
  static std::unique_ptr<File> adopt(Env& env, int fd, std::string_view name);

  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::string& name() const { return name_; }
  bool isOpen() const { return fp_ != nullptr; }

  // The next byte (0..255), kEnd, or kError.
  int getc(Env& env);
  MsgCode putc(Env& env, char c);
  MsgCode puts(Env& env, std::string_view text);  // all bytes, NULs included
  MsgCode flush(Env& env);
  // Closes the file, reporting a failure to write out buffered data. Further
  // calls push cmnsv 16. The destructor closes a file still open.
  MsgCode close(Env& env);

  // Reads the next line into line, without its line feed; every other byte,
  // a carriage return included, is kept. A last line without a line feed is
  // returned as a line; End comes only when nothing is left.
  LineStatus readLine(Env& env, std::string& line);

 private:
  File(std::FILE* fp, std::string name) : fp_(fp), name_(std::move(name)) {}
  MsgCode closedError(Env& env) const;

  std::FILE* fp_;
  std::string name_;
};

}  // namespace common
