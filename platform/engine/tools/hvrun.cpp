// hvrun FILE...: compiles every unit of the files (a line holding only "/"
// ends each unit or anonymous block), then runs the anonymous blocks in file
// order in one engine session, so package state carries from block to block;
// with --db each piece is compiled as its turn comes, after the blocks
// before it ran.
// The built-in packages are there by name; TEXT_IO's output without a file
// goes to standard output, flushed at each line end. Compile messages ("FILE:LINE:COLUMN: NUMBER TEXT", by position) and
// an unhandled exception are reported on standard error; exit status 1.
// Without --db a block that needs the row of a table or query is refused at
// compile time with one message naming the missing database.
// With --db CONNECT the blocks' SQL runs on the embedded database (data
// directory HALVEC_DATA_DIR) and %ROWTYPE/%TYPE read its tables; the work is
// committed when every block finished, rolled back otherwise. Host variables
// (:NAME) are NULL until assigned and keep their values from block to block.
// Procedures, functions and packages the files do not define are called
// through stubs of the stored ones: each call runs in the database session
// (STPROC), where the stored package state lives, shared with the triggers
// and the stored functions SQL calls. The stubs carry subprograms only: a
// block reaches a stored package's variables through its subprograms.
// Stored object types the files use are compiled into the run.
//
// --units-dir DIR writes the program units the packages create
// (GENERATE_FOREIGN's) into DIR: a package specification as NAME.hvs, a body
// as NAME_body.hvs; without it the run keeps no such units.
//
// --disabled-break runs the blocks the way the debugger runs them (stoppable
// run contexts) with one break location set at the first line with code of
// the first block and disabled: what debugging costs while nothing is armed.
#include <fstream>
#include <map>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#include <utility>
#include <cctype>

#include "common/env.h"
#include "common/usage.h"
#include "source_file.h"
#include "unit_script.h"
#include "db/secret.h"
#include "db/session.h"
#include "engine/compile.h"
#include "engine/db_layout.h"
#include "engine/db_link.h"
#include "engine/db_runners.h"
#include "engine/db_stubs.h"
#include "engine/db_units.h"
#include "engine/host_values.h"
#include "engine/debug.h"
#include "engine/run.h"
#include "engine/vm.h"
#include "packages/builtin/bltcatalog.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdjv.h"
#include "packages/qzdpk.h"

namespace {

// Without --db nothing can be described: a table's %ROWTYPE, or a query whose
// row a block reads, is a compile error naming the missing database (as at
// the prompt without a connection), not code that compiles and cannot run.
class NoDatabase final : public engine::RowDescriber {
 public:
  bool describe(std::string_view owner, std::string_view table, std::vector<engine::ColumnInfo>&) override {
    if (first_.empty()) first_ = upper(owner.empty() ? std::string(table) : std::string(owner) + "." + std::string(table));
    return false;
  }
  bool describeQuery(std::string_view, std::vector<engine::ColumnInfo>&) override {
    if (first_.empty()) first_ = "the query";
    return false;
  }
  std::string failure() const override { return message(); }
  // What the last compile asked for, "" when nothing; cleared for the next.
  std::string take() { return std::exchange(first_, {}); }
  std::string message(std::string_view what = "the query") const {
    return "no database to describe " + std::string(what) + ": give hvrun --db CONNECT";
  }

 private:
  static std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::string first_;
};

class Units : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    constexpr std::uint32_t kSpecs = engine::kUnitPackageSpec | engine::kUnitFunctionSpec |
                                     engine::kUnitProcedureSpec | engine::kUnitTypeSpec |
                                     engine::kUnitFunctionBody | engine::kUnitProcedureBody;
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      if ((*it)->name == name && ((*it)->kind & kSpecs) != 0) return *it;
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<const engine::CheckedUnit>> units;
};

// The run's host variables: any :NAME, NULL until assigned, kept from block
// to block.
class Hosts : public engine::vm::HostValues {
 public:
  int get(std::string_view name, engine::vm::Value& out) override {
    auto it = values_.find(std::string(name));
    out = it == values_.end() ? engine::vm::Value() : it->second;
    return 0;
  }
  int set(std::string_view name, const engine::vm::Value& v) override {
    values_[std::string(name)] = v;
    return 0;
  }

 private:
  std::map<std::string, engine::vm::Value> values_;
};

using hvtools::Piece;
using hvtools::split;

// Writes a unit's source to DIR/NAME.hvs (NAME_body.hvs for a package
// body); the name is the one after PACKAGE [BODY].
bool writeUnit(const std::string& dir, std::string_view source, std::string& error) {
  std::istringstream words{std::string(source)};
  std::string w, name;
  bool body = false;
  words >> w;
  if (w == "PACKAGE") {
    words >> name;
    if (name == "BODY") {
      body = true;
      words >> name;
    }
  }
  if (name.empty() || name.find_first_of("/.") != std::string::npos) {
    error = "the unit is no package";
    return false;
  }
  const std::string path = dir + '/' + name + (body ? "_body" : "") + ".hvs";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << source;
  if (!out.flush()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

namespace {

constexpr const char* kUsage =
    "usage: hvrun [--db CONNECT] [--disabled-break] [--java-controller NAME] [--units-dir DIR] FILE...\n"
    "Compiles the units of the files and runs their anonymous blocks in order.\n";

// The program; main runs it on a wiped stack.
int run(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {"--db", "--disabled-break", "--java-controller", "--units-dir"}))
    return *rc;
  bool disabledBreak = false;
  std::shared_ptr<db::Session> database;
  std::vector<std::string> files;
  std::string unitsDir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--disabled-break") {
      disabledBreak = true;
    } else if (arg == "--units-dir" && i + 1 < argc) {
      unitsDir = argv[++i];
    } else if (arg == "--db" && i + 1 < argc && !database) {
      engine::installDatabaseRunners();
      qz::qzdpkregister();  // the built-in packages, stored code's included
      std::unique_ptr<db::Session> s;
      // The password lives in guarded memory only, wiped from argv at once.
      db::Secret connect = db::takeArgument(argv[++i]);
      const db::Status st = db::Session::logon(connect.view(), db::kLogonNormal, s);
      connect.wipe();
      db::wipeStackBelow();  // the frames that parsed and checked the password
      if (!st.ok()) {
        std::cerr << "hvrun: " << st.render() << '\n';
        return 1;
      }
      database = std::move(s);
    } else if (arg == "--java-controller" && i + 1 < argc) {
      // Java runs in the controller process serving this name.
      qz::qzdjvsetcontroller(argv[++i]);
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  engine::vm::Session session;
  auto hosts = std::make_shared<Hosts>();
  session.setHostValues(hosts);
  common::Env env;
  qz::qzdpkregister();
  builtin::PackageSession packages(env);
  // The packages' own SQL runs on the run's database session.
  packages.setDatabase([&database] { return database; });
  // Each line leaves at once, so it interleaves with standard error and
  // reaches a reader on a pipe as it is written.
  packages.setOutput([](std::string_view text) {
    std::cout << text;
    if (!text.empty() && text.back() == '\n') std::cout.flush();
  });
  if (!unitsDir.empty()) packages.setUnitSink([&unitsDir](std::span<const std::string> sources, std::string& error) {
    for (const std::string& source : sources)
      if (!writeUnit(unitsDir, source, error)) return false;
    return true;
  });
  packages.start(session);
  qz::qzdjvregisterimages(packages);

  Units units;
  builtin::BuiltinUnits builtins(packages, session, &units);
  engine::CompileOptions options;
  options.extensions = packages.extensions();
  std::unique_ptr<engine::dblink::NotingDescriber> describer;
  std::unique_ptr<engine::dblink::LayoutWatch> layouts;
  std::unique_ptr<engine::dblink::CatalogUnits> types;
  std::unique_ptr<engine::dblink::StubUnits> stubs;
  engine::UnitResolver* resolver = &builtins;
  NoDatabase noDatabase;
  if (!database) options.describer = &noDatabase;
  if (database) {
    session.setSqlConnection(engine::dblink::connectionOver(database));
    session.setUserName(database->user());
    describer = std::make_unique<engine::dblink::NotingDescriber>(*database);
    options.describer = describer.get();
    // A block may change a table that a unit compiled before it reads:
    // that unit's statements are refused rather than read the new columns
    // by the old layout.
    layouts = std::make_unique<engine::dblink::LayoutWatch>(database);
    session.setLayoutGuard([w = layouts.get()](const engine::CheckedUnit& u) { return w->check(u); });
    types = std::make_unique<engine::dblink::CatalogUnits>(database, session, &builtins);
    stubs = std::make_unique<engine::dblink::StubUnits>(database, session, describer.get(), &builtins, types.get());
    resolver = stubs.get();
  }
  std::string error;
  std::vector<const engine::vm::Proto*> blocks;
  bool failed = false;
  bool breakSet = false;
  // Runs one block; false after its failure was reported.
  auto runBlock = [&](const engine::vm::Proto* b, const engine::CheckedUnit& unit) {
    if (disabledBreak && !breakSet) {
      breakSet = true;
      const std::vector<std::uint8_t> lines = engine::vm::codeLines(session, unit);
      std::uint32_t line = 0;
      while (line / 8 < lines.size() && !((lines[line / 8] >> (line % 8)) & 1)) ++line;
      engine::vm::BreakId id = 0;
      if (engine::vm::breakAt(session, unit, line, id) != engine::vm::kBreakOk ||
          engine::vm::disableBreak(session, id) != engine::vm::kBreakOk) {
        std::cerr << "hvrun: no break location at line " << line << '\n';
        return false;
      }
    }
    engine::vm::RunResult r;
    if (disabledBreak) {
      engine::vm::RunContext* run = session.createRun(b, {}, true);
      r = session.resume(*run);
      session.freeRun(run);
    } else {
      r = session.run(b);
    }
    if (r.state == engine::vm::RunState::Finished) return true;
    std::cout.flush();
    if (r.state == engine::vm::RunState::Unhandled) {
      std::cerr << "unhandled exception " << r.number << ": " << r.message << '\n';
      // A runaway recursion's frames repeat: each run of equal lines is
      // printed once with its count.
      for (std::size_t i = 0; i < r.trace.size();) {
        const auto& t = r.trace[i];
        std::size_t same = 1;
        while (i + same < r.trace.size() && r.trace[i + same].line == t.line && r.trace[i + same].unit == t.unit)
          ++same;
        std::cerr << "  at line " << t.line << (t.unit.empty() ? std::string() : " of " + t.unit);
        if (same > 1) std::cerr << " (" << same << " times)";
        std::cerr << '\n';
        i += same;
      }
    } else {
      std::cerr << "run failed: " << r.message << '\n';
    }
    return false;
  };
  // On a database a block may change what the next piece compiles against
  // (a table made through TOOL_SQL.DO_SQL), so each piece is compiled as
  // its turn comes and a block runs at once, as at the prompt; after a
  // piece that does not compile nothing more runs, but the rest are still
  // compiled for their messages. Without a database every piece is
  // compiled before the first block runs.
  const bool inTurn = database != nullptr;
  std::vector<std::shared_ptr<const engine::CheckedUnit>> blockUnits;
  for (const std::string& file : files) {
    std::string source, why;
    if (!hvtools::readSource(file, source, why)) {
      std::cerr << "hvrun: cannot read " << file << (why.empty() ? "" : ": " + why) << '\n';
      return 1;
    }
    for (const Piece& piece : split(file, source)) {
      // Leading blank lines keep line numbers those of the file.
      const std::string leading(piece.firstLine - 1, '\n');
      engine::CompileResult r = engine::compileUnit(leading, piece.text, {}, options, resolver);
      if (describer) {
        std::vector<engine::dblink::LayoutRead> read = describer->take();
        if (r.unit) layouts->note(*r.unit, std::move(read));
      }
      // Why a stored unit cannot be called, or a stub lacks what was named:
      // after the compile's own messages.
      const std::vector<std::string> notes = stubs ? stubs->takeNotes() : std::vector<std::string>();
      if (stubs && r.hasErrors()) stubs->explain(leading + piece.text, r.diagnostics);
      auto printNotes = [&] {
        for (const std::string& note : notes) std::cerr << piece.file << ": " << note << '\n';
      };
      if (r.unit && builtin::isBuiltinName(r.unit->name)) {
        std::cerr << piece.file << ": the name " << r.unit->name << " belongs to a built-in package\n";
        failed = true;
        continue;
      }
      const std::string undescribed = database ? std::string() : noDatabase.take();
      if (r.hasErrors() && !undescribed.empty()) {
        // What the compile said without the columns follows from the missing
        // database: that is the one message, at the first error.
        engine::Diagnostic one;
        for (const engine::Diagnostic& d : r.diagnostics)
          if (d.isError() && d.line != 0) {
            one = d;
            break;
          }
        one.number = 417;
        one.text = noDatabase.message(undescribed);
        std::cerr << engine::formatFileDiagnostic(piece.file, one) << '\n';
        failed = true;
        continue;
      }
      if (r.hasErrors() || !r.unit) {
        for (const engine::Diagnostic& d : engine::positionedMessages(r.diagnostics)) {
          std::cerr << engine::formatFileDiagnostic(piece.file, d) << '\n';
        }
        for (const engine::Diagnostic& d : r.diagnostics) {
          if (d.number == 0) std::cerr << piece.file << ": " << d.text << '\n';
        }
        printNotes();
        failed = true;
        continue;
      }
      printNotes();
      units.units.push_back(r.unit);
      const engine::vm::Proto* main = session.load(r.unit, error);
      if (!error.empty()) {
        std::cerr << piece.file << ": " << error << '\n';
        failed = true;
        continue;
      }
      if (!main) continue;
      if (!inTurn) {
        blocks.push_back(main);
        blockUnits.push_back(r.unit);
      } else if (!failed && !runBlock(main, *r.unit)) {
        return 1;
      }
    }
  }
  if (failed) return 1;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (!runBlock(blocks[i], *blockUnits[i])) return 1;
  if (database) {
    if (const db::Status st = database->logoff(); !st.ok()) {
      std::cerr << "hvrun: " << st.render() << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return db::runOnWipedStack(argc, argv, run); }
