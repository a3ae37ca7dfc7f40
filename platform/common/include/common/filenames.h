// Operations on files by name: existence, copy, rename, delete, and safe
// temporary files. Failures push a coded error (common/codes.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file.h"
#include "common/msgcode.h"

namespace common {

class Env;

// True when something exists under the name.
bool exists(std::string_view name);
// True when the name is an existing file that is not a directory.
bool isFile(std::string_view name);

// Copies the content of from into to. The copy is written beside the target
// and moved over it at the end, so a failed copy leaves the target as it
// was. The copy takes the source's permission bits.
MsgCode copyFile(Env& env, std::string_view from, std::string_view to);
// Renames (moves) a file, replacing the target; cmnsv 7 when from is missing.
MsgCode renameFile(Env& env, std::string_view from, std::string_view to);
// Deletes a file; cmnsv 7 when it is missing.
MsgCode removeFile(Env& env, std::string_view name);

// A new file made exclusively (never an existing name, mode 0600), open for
// reading and writing. The caller deletes it when done.
struct TempFile {
  std::string name;
  std::unique_ptr<File> file;
};
// Makes dir/<prefix>XXXXXX[.extension]; an empty dir means $TMPDIR, else /tmp.
std::optional<TempFile> makeTempFile(Env& env, std::string_view dir, std::string_view prefix,
                                     std::string_view extension = {});

}  // namespace common
