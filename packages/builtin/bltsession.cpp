// The built-in packages of one engine session.
#include "packages/builtin/bltsession.h"

#include <cstdio>
#include <mutex>

#include "common/env.h"
#include "engine/debug.h"
#include "engine/session_packages.h"
#include "engine/vm.h"
#include "packages/builtin/bltmessages.h"

namespace builtin {

// The environment is kept by reference and must outlive this object.
PackageSession::PackageSession(common::Env& env, Options options) : env_(env), options_(options) {}

// The destructor's body runs before any member is destroyed, so kept_ and the callbacks still
// exist while the handle table lets its objects go.
PackageSession::~PackageSession() { handles_.releaseAll(); }

common::ErrorStack& PackageSession::errors() { return env_.errors(); }

void PackageSession::registerStandard() {
  // The row is used without a null check: the image table must have a number 0.
  const ImageRow* r = imageRow(0);
  rows_.push_back({std::string(r->package), "DEFAULT_DATABASE", std::string(imageOwner(*r)), kRowSpec, 0});
}

void PackageSession::registerImages() {
  for (int number : startupImages()) registerImage(number);
}

bool PackageSession::registerImage(int number) {
  const ImageRow* r = imageRow(number);
  // An unknown number leaves the registry untouched. Duplicates are not looked for, so registering
  // a number twice adds two rows.
  if (!r) return false;
  rows_.push_back({std::string(r->package), "DEFAULT_DATABASE", std::string(imageOwner(*r)),
                   r->part == ImagePart::Spec ? kRowSpec : kRowBody, number});
  return true;
}

namespace {

struct Providers {
  std::mutex mutex;
  std::vector<NativeProvider> list;
};

Providers& providers() {
  // A local static is built on first use, so a provider can be added even while other translation
  // units are still initialising.
  static Providers p;
  return p;
}

}  // namespace

void addNativeProvider(NativeProvider provider) {
  Providers& p = providers();
  std::lock_guard lock(p.mutex);
  p.list.push_back(std::move(provider));
}

void PackageSession::addNatives(std::string_view package, engine::native::NativeTable table) {
  // A second table for the same package replaces the first. It has to arrive before the table loop
  // of registerNatives, which is why the providers run ahead of that loop.
  added_[std::string(package)] = std::move(table);
}

void PackageSession::registerNatives(engine::vm::Session& engine) {
  // PackageSession::of casts this word back to a pointer, so the object must stay at its address
  // for as long as the engine can make native calls.
  engine.setNativeContext(reinterpret_cast<std::uintptr_t>(this));
  std::vector<NativeProvider> list;
  {
    Providers& p = providers();
    std::lock_guard lock(p.mutex);
    // The list is copied and the lock released before any provider runs, so a provider may itself
    // call addNativeProvider without deadlock; what it adds then serves later sessions only.
    list = p.list;
  }
  for (const NativeProvider& provide : list) provide(*this);
  // Comes after the providers because one of them may have set the slot through setForeignCall.
  if (foreign_) engine.setForeignCall(foreign_);
  for (const IcdRow& r : icdTable()) {
    if (r.testOnly && !options_.testSession) continue;
    auto added = added_.find(r.package);
    engine::native::NativeTable table = added != added_.end() ? added->second : nativesOf(r.package);
    // The size is recorded before the table is moved away below. Packages with an empty table get
    // a row too, with 0.
    natives_.push_back({std::string(r.package), std::string(r.owner), table.size()});
    if (!table.empty()) engine.registerNatives(r.package, r.owner, std::move(table));
  }
}

bool PackageSession::createUnits(std::span<const std::string> sources, std::string& error) {
  if (!units_) {
    error = "this session keeps no program units";
    return false;
  }
  return units_(sources, error);
}

void PackageSession::start(engine::vm::Session& engine) {
  // The images are registered before the natives, so a provider run by registerNatives already
  // sees the registry rows.
  registerStandard();
  registerImages();
  registerNatives(engine);
}

std::vector<std::shared_ptr<const engine::CheckedUnit>> PackageSession::extensions() const {
  std::vector<std::shared_ptr<const engine::CheckedUnit>> out;
  for (const RegistryRow& r : rows_) {
    const ImageRow* img = imageRow(r.image);
    std::string error;
    if (img && img->standardExtension) {
      // An extension that does not compile is left out and its error text dropped.
      if (auto u = builtinUnit(img->package, img->part, error)) out.push_back(std::move(u));
    }
  }
  return out;
}

bool PackageSession::isBuiltin(std::string_view owner, std::string_view name, std::uint32_t mask) const {
  for (const RegistryRow& r : rows_) {
    // The two row classes share no bit, and the two ask bits lie outside both, so one mask can
    // combine them. With kAskBodies (0x100) a body row matches through 0xAA, while a specification
    // row fails all three tests.
    const std::uint32_t cls = r.kind == kRowSpec ? 0x54 : r.kind == kRowBody ? 0xAA : 0x01;
    const bool takesPart =
        ((mask & kAskSpecs) && (cls & 0x54)) || ((mask & kAskBodies) && (cls & 0xAA)) || (mask & cls);
    if (takesPart && r.owner == owner && r.name == name) return true;
  }
  return false;
}

void PackageSession::output(std::string_view text) {
  if (output_) {
    output_(text);
    return;
  }
  // The text is a view that need not end in a NUL, so it is written by length.
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string PackageSession::format(const common::ErrorEntry& entry) const {
  return formatter_ ? formatter_(entry) : packageMessage(entry);
}

std::shared_ptr<const engine::CheckedUnit> BuiltinUnits::findUnit(std::string_view owner, std::string_view name) {
  // The caller's resolver is asked on every call, ahead of the cache, so its unit wins even after
  // the built-in package of that name was loaded.
  if (first_) {
    if (auto u = first_->findUnit(owner, name)) return u;
  }
  if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
  // STANDARD is the engine's own; the others have the empty owner.
  if (name == "STANDARD" || !owner.empty() || !packages_.isBuiltin("", name, kAskSpecs)) return nullptr;
  std::string error;
  auto spec = builtinUnit(name, ImagePart::Spec, error);
  if (!spec) {
    // Failures are not cached: the next lookup of the name tries again.
    lastFailure_ = error;
    return nullptr;
  }
  std::string loadError;
  // The packages' own code is not debugged: steps pass over it.
  engine::vm::setNoStops(engine_, spec.get());
  if (!engine_.loaded(spec.get())) engine_.load(spec, loadError);
  // A body this build has no image of yet: its subprograms raise 6501.
  const ImageRow* bodyRow = nullptr;
  for (const ImageRow& r : imageTable()) {
    if (r.package == name && r.part == ImagePart::Body) bodyRow = &r;
  }
  // An empty image counts as no body, not as a failure, and the specification is still returned.
  const bool haveBody = bodyRow && !embeddedImage(bodyRow->symbol).empty();
  // The body is skipped once the specification has failed to load, and also when this session has
  // not registered it.
  if (loadError.empty() && haveBody && packages_.isBuiltin("", name, kAskBodies)) {
    if (auto body = builtinUnit(name, ImagePart::Body, error)) {
      engine::vm::setNoStops(engine_, body.get());
      if (!engine_.loaded(body.get())) engine_.load(body, loadError);
    } else {
      loadError = error;
    }
  }
  if (!loadError.empty()) {
    lastFailure_ = std::string(name) + ": " + loadError;
    return nullptr;
  }
  // Entered only when nothing failed, so a cached package is one whose specification, and body if
  // it has one, went in.
  loaded_.emplace(std::string(name), spec);
  return spec;
}

}  // namespace builtin

namespace builtin {

std::shared_ptr<const engine::CheckedUnit> BuiltinSpecs::findUnit(std::string_view owner, std::string_view name) {
  if (!owner.empty() || name == "STANDARD" || !isBuiltinName(name)) return nullptr;
  std::string error;
  // A specification that does not compile looks like an unknown name to the caller, since the
  // error is dropped.
  return builtinUnit(name, ImagePart::Spec, error);
}

void installDatabasePackages() {
  // Members are destroyed in reverse order: the units refer to the packages and the packages to
  // the environment, so this order must stay.
  struct Kept {
    common::Env env;
    std::unique_ptr<PackageSession> packages;
    std::unique_ptr<BuiltinUnits> units;
  };
  engine::setSessionPackages(
      [](engine::vm::Session& engine, std::shared_ptr<db::Session> database) {
        auto k = std::make_shared<Kept>();
        k->packages = std::make_unique<PackageSession>(k->env);
        // Not owned: the database session owns the engine session.
        db::Session* raw = database.get();
        // Sharing an empty owner gives a pointer that keeps nothing alive. An owning one would
        // close a cycle from the database session through the engine session and these packages
        // back to itself.
        k->packages->setDatabase([raw] { return std::shared_ptr<db::Session>(std::shared_ptr<void>(), raw); });
        k->packages->start(engine);
        k->units = std::make_unique<BuiltinUnits>(*k->packages, engine);
        engine::SessionPackages out;
        out.units = k->units.get();
        // Needs the rows that start registered.
        out.extensions = k->packages->extensions();
        // Moving the owner leaves the Kept object where it is, so out.units stays valid for as
        // long as out.keep holds it.
        out.keep = std::move(k);
        return out;
      },
      std::make_shared<BuiltinSpecs>());
}

}  // namespace builtin
