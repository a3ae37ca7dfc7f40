// hvc [--tree] [--v1] [--stored] [--parse-only] FILE...: compiles Halvec units
// from files (parse and analysis) and prints their messages on standard
// output, sorted by position, one per line as "FILE:LINE:COLUMN: NUMBER TEXT";
// each file's summary ("n errors, m warnings") goes to standard error.
//   --tree    also print each unit's program tree as an S-expression
//   --v1      version-1 tolerance: also print each conversion report, among
//             the messages by position, as "FILE:LINE:COLUMN: v1:CODE TEXT"
//   --stored  compile as stored (database) units
//   --parse-only  stop after parsing
//   --image OUT=SYMBOL  write the last file's package (specification or
//             body) as a built-in package image: a C++ source defining the
//             bytes under SYMBOL (the build's step that makes the images)
// No database is consulted: the rows of tables and queries (%ROWTYPE, cursor
// loops) are left unchecked, which hvrun without --db refuses.
// Units given earlier on the command line are visible to later ones by name,
// and so are the built-in packages; a unit cannot take a built-in package's
// name.
// Exit status 1 when any file has an error or cannot be read, 2 on bad usage.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/usage.h"
#include "engine/compile.h"
#include "hvc_builtins.h"
#include "source_file.h"
#include "unit_script.h"

namespace {

// Later files see the specifications compiled from earlier ones.
class FileUnits : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view owner, std::string_view name) override {
    for (const auto& u : units) {
      if (u->name == name && (u->kind & 0x454) != 0) return u;
    }
    engine::UnitResolver* builtins = hvc::builtinUnits();
    return builtins ? builtins->findUnit(owner, name) : nullptr;
  }
  std::vector<std::shared_ptr<const engine::CheckedUnit>> units;
};

struct Line {
  std::uint32_t line;
  std::uint32_t column;
  std::string text;
};

// Messages and conversion reports of one unit of a file, merged by position.
void printMessages(const std::string& file, const engine::CompileResult& r) {
  std::vector<Line> lines;
  for (const engine::Diagnostic& d : engine::positionedMessages(r.diagnostics)) {
    lines.push_back({d.line, d.column, engine::formatFileDiagnostic(file, d)});
  }
  for (const engine::ConversionReport& c : r.conversions) {
    std::string text = file + ':' + std::to_string(c.line) + ':' + std::to_string(c.column) + ": v1:" +
                       std::to_string(c.code);
    if (!c.text.empty()) text += ' ' + c.text;
    lines.push_back({c.line, c.column, std::move(text)});
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  for (const Line& l : lines) std::cout << l.text << '\n';
}

// A file's summary, once its units are compiled, counting all of them.
void printSummary(const std::string& file, const engine::MessageCounts& counts) {
  std::cout.flush();  // the messages come before their summary on a shared stream
  std::cerr << file << ": " << engine::summaryText(counts) << '\n';
}

}  // namespace

namespace {

constexpr const char* kUsage =
    "usage: hvc [--tree] [--v1] [--stored] [--parse-only] [--image OUT=SYMBOL] FILE...\n"
    "Compiles Halvec units from files and prints their messages as FILE:LINE:COLUMN: NUMBER TEXT.\n"
    "There is no database here: the rows of tables and queries are not checked (hvrun --db runs them).\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {"--tree", "--v1", "--stored", "--parse-only", "--image"}))
    return *rc;
  engine::CompileOptions options;
  FileUnits units;
  bool tree = false;
  std::vector<std::string> files;
  std::string image;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--image" && i + 1 < argc) {
      image = argv[++i];
    } else if (a == "--tree") {
      tree = true;
    } else if (a == "--v1") {
      options.version1 = true;
    } else if (a == "--parse-only") {
      options.parseOnly = true;
    } else if (a == "--stored") {
      options.storedUnit = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "hvc: unknown option " << a << '\n';
      return 2;
    } else {
      files.emplace_back(a);
    }
  }
  options.extensions = hvc::extensions();
  if (files.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  bool failed = false;
  for (const std::string& file : files) {
    std::string source, why;
    if (!hvtools::readSource(file, source, why)) {
      std::cerr << "hvc: cannot read " << file << (why.empty() ? "" : ": " + why) << '\n';
      failed = true;
      continue;
    }
    // A file may hold several units, each ended by a line holding only "/".
    const std::vector<hvtools::Piece> pieces = hvtools::split(file, source);
    engine::MessageCounts counts;
    for (const hvtools::Piece& piece : pieces) {
      // Leading blank lines keep line numbers those of the file.
      const std::string leading(piece.firstLine - 1, '\n');
      engine::CompileResult r = engine::compileUnit(leading, piece.text, {}, options, &units);
      if (r.unit && hvc::reservedName(r.unit->name)) {
        engine::Diagnostic d;
        d.number = 607;
        d.second = static_cast<std::uint32_t>(engine::Severity::Error);
        d.line = static_cast<std::uint32_t>(piece.firstLine);
        d.column = 1;
        d.text = "the name " + r.unit->name + " belongs to a built-in package";
        r.diagnostics.push_back(d);
      }
      printMessages(file, r);
      counts += engine::countMessages(r.diagnostics);
      if (tree) std::cout << engine::dumpTree(r.tree->root) << '\n';
      if (r.unit) units.units.push_back(r.unit);
      if (r.hasErrors()) failed = true;
      if (!image.empty() && &file == &files.back() && &piece == &pieces.back() && !failed) {
        if (!r.unit || !hvc::writeImage(image, *r.unit, leading + piece.text)) failed = true;
      }
    }
    printSummary(file, counts);
  }
  return failed ? 1 : 0;
}
