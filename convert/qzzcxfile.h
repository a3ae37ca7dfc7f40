// Batch conversion of a library file without windows, as a host runs it:
// the library is opened from a scratch copy (the original is never written),
// converted, its log written, and the converted library saved only where
// the caller names a new file.
#pragma once

#include <optional>
#include <string>

namespace common { class Env; }

namespace qz {

class qzpcx;

struct qzzcxfile {
  std::string library;                // the library file to convert
  std::optional<std::string> log;     // else named after the library
  bool append = false;
  bool reportOnly = false;
  std::optional<std::string> saveAs;  // the converted library; else nowhere
};

// The run's result (0 to 4, as qzzcxbatchconvert) and the log's path.
int qzzcxconvertfile(common::Env& env, qzpcx& cx, const qzzcxfile& how, std::string& logPath);

}  // namespace qz
