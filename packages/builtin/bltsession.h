// The built-in packages of one engine session: the registry of package
// images and native tables the start-up leaves, the handle table of the
// native objects Halvec code holds, where TEXT_IO's output without a file
// goes, and how TOOL_ERR renders an error entry. Natives find it through
// the word their NativeCall reports as its context.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "engine/compile.h"
#include "engine/native.h"
#include "packages/builtin/bltcatalog.h"
#include "packages/builtin/blthandles.h"

namespace common { class Env; }
namespace db { class Session; }

namespace engine::vm {
class Session;
}

namespace builtin {

// Registry kinds the engine sees.
enum : std::uint8_t { kRowSpec = 9, kRowBody = 11 };
// Kind masks of isBuiltin.
enum : std::uint32_t { kAskSpecs = 0x200, kAskBodies = 0x100 };

struct RegistryRow {
  std::string name;
  std::string database = "DEFAULT_DATABASE";
  std::string owner;
  std::uint8_t kind = kRowSpec;
  int image = 0;  // number in the image table
};

struct NativeTableRow {
  std::string package;
  std::string owner;
  std::size_t rows = 0;  // rows the package's table has (0: none of ours yet)
};

class PackageSession {
 public:
  struct Options {
    bool testSession = false;  // QZQA is registered in these only
  };
  PackageSession(common::Env& env, Options options);
  explicit PackageSession(common::Env& env) : PackageSession(env, Options{}) {}
  ~PackageSession();
  PackageSession(const PackageSession&) = delete;
  PackageSession& operator=(const PackageSession&) = delete;

  // The session of a native call (set by attach).
  static PackageSession& of(const engine::native::NativeCall& call) {
    return *reinterpret_cast<PackageSession*>(call.context());
  }

  // The database session the packages' own SQL runs on (TOOL_SQL, STPROC,
  // EXEC_SQL's default connection); null while there is none.
  void setDatabase(std::function<std::shared_ptr<db::Session>()> current) { database_ = std::move(current); }
  std::shared_ptr<db::Session> database() const { return database_ ? database_() : nullptr; }
  // A native table served instead of nativesOf's (natives that live above
  // this library add theirs through a provider, see addNativeProvider),
  // and what they keep for the session's life.
  void addNatives(std::string_view package, engine::native::NativeTable table);
  void keep(std::shared_ptr<void> object) { kept_.push_back(std::move(object)); }
  // What serves the engine's foreign-call slot in this session (set by a
  // provider; handed to the engine with the native tables).
  using ForeignCall = std::function<int(engine::native::NativeCall& call, std::uint16_t selector)>;
  void setForeignCall(ForeignCall slot) { foreign_ = std::move(slot); }
  // Makes program units of the session from their sources as one change
  // (the specification and body GENERATE_FOREIGN writes): all of them or,
  // on a refusal, none. False when the host keeps no units or a source does
  // not make one, with `error` set, or left empty when the sink pushed its
  // own error.
  using UnitSink = std::function<bool(std::span<const std::string> sources, std::string& error)>;
  void setUnitSink(UnitSink sink) { units_ = std::move(sink); }
  bool createUnits(std::span<const std::string> sources, std::string& error);
  // Where the packages read the strings of their generated texts (by code,
  // class s): the session's resource file when the host gives one.
  using TextSource = std::function<common::MsgCode(common::Env& env, common::MsgCode code, std::string& text)>;
  void setTexts(TextSource source) { texts_ = std::move(source); }
  const TextSource& texts() const { return texts_; }

  // The three start-up steps: STANDARD's specification, the other images,
  // the native tables (handed to the engine session, which natives of this
  // session then serve).
  void registerStandard();
  void registerImages();
  void registerNatives(engine::vm::Session& engine);
  // One image more than the start-up's, by its number in the image table
  // (hosts add the Java packages' this way); false for an unknown number.
  bool registerImage(int number);
  // All three.
  void start(engine::vm::Session& engine);

  const std::vector<RegistryRow>& rows() const { return rows_; }
  // The registered standard extensions (TOOL_SQL), for CompileOptions.
  std::vector<std::shared_ptr<const engine::CheckedUnit>> extensions() const;
  const std::vector<NativeTableRow>& nativeRows() const { return natives_; }
  // 1 when a registry row of that owner and name takes part for the kind
  // mask (kAskSpecs, kAskBodies, or the row classes 0x54 / 0xAA).
  bool isBuiltin(std::string_view owner, std::string_view name, std::uint32_t mask) const;

  common::Env& env() { return env_; }
  common::ErrorStack& errors();
  HandleTable& handles() { return handles_; }

  // TEXT_IO without a file: one call per native call. Standard output
  // until set.
  void setOutput(std::function<void(std::string_view)> sink) { output_ = std::move(sink); }
  void output(std::string_view text);
  // The display text of an error entry (TOOL_ERR.MESSAGE); the packages'
  // own texts until set.
  void setFormatter(std::function<std::string(const common::ErrorEntry&)> f) { formatter_ = std::move(f); }
  std::string format(const common::ErrorEntry& entry) const;

 private:
  common::Env& env_;
  Options options_;
  std::vector<RegistryRow> rows_;
  std::vector<NativeTableRow> natives_;
  HandleTable handles_;
  std::function<void(std::string_view)> output_;
  std::function<std::string(const common::ErrorEntry&)> formatter_;
  std::function<std::shared_ptr<db::Session>()> database_;
  std::map<std::string, engine::native::NativeTable, std::less<>> added_;
  std::vector<std::shared_ptr<void>> kept_;
  ForeignCall foreign_;
  UnitSink units_;
  TextSource texts_;
};

// Adds the natives of a layer above this library to every session that
// registers its native tables from now on (once per process per provider).
using NativeProvider = std::function<void(PackageSession& packages)>;
void addNativeProvider(NativeProvider provider);

// Finds the registered built-in packages for a compile, after the units a
// caller knows itself (`first`, may be null), and loads each package found
// (specification and body) into the engine session once.
class BuiltinUnits : public engine::UnitResolver {
 public:
  BuiltinUnits(const PackageSession& packages, engine::vm::Session& engine, engine::UnitResolver* first = nullptr)
      : packages_(packages), engine_(engine), first_(first) {}
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view owner, std::string_view name) override;
  void setFirst(engine::UnitResolver* first) { first_ = first; }
  // The last package that could not be loaded, and why; empty when none.
  const std::string& lastFailure() const { return lastFailure_; }

 private:
  const PackageSession& packages_;
  engine::vm::Session& engine_;
  engine::UnitResolver* first_;
  std::map<std::string, std::shared_ptr<const engine::CheckedUnit>, std::less<>> loaded_;
  std::string lastFailure_;
};

// The built-in package specifications for a compile only (nothing is
// loaded): hvc's and the database compiler's fallback.
class BuiltinSpecs : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view owner, std::string_view name) override;
};

// Gives every engine session the database makes for itself (blocks sent as
// SQL, triggers, stored functions) the built-in packages, and the
// database's compiler their specifications. Once per process is enough.
void installDatabasePackages();

// The native table of a package (rows in INTERFACE order); empty for a
// package whose natives this build lacks (their calls raise 6501).
engine::native::NativeTable nativesOf(std::string_view package);

}  // namespace builtin
