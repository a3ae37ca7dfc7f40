// Java sources compiled by the JDK's javac, run as a child process with an
// argument vector (no shell), in a private temporary folder, with a time
// limit. What it writes is read back as class files; nothing else of the
// folder is kept.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/units.h"
#include "db/value.h"

namespace db::detail {

struct JavacResult {
  bool available = false;               // false: no JDK, nothing was run
  std::vector<UnitMessage> messages;    // javac's diagnostics (line, column, text)
  std::vector<Bytes> classes;           // the class files it wrote
  bool hasErrors() const;
};

// Compiles the source of the Java source object `name` (its last part,
// after '/' or '.', names the file and must be a Java identifier).
JavacResult compileJavaSource(std::string_view name, std::string_view source,
                              std::chrono::seconds limit = std::chrono::seconds(120));

// The javac used: found once, as an absolute path, from HALVEC_JAVAC, else
// JAVA_HOME/bin/javac, else the javac on PATH with its links resolved (the
// JDK's own). Empty when there is none.
const std::string& javacPath();
// Tests replace the javac found ("" for none).
void useJavacPath(std::optional<std::string> path);

}  // namespace db::detail
