// Client code's road to stored subprograms: names the client does not
// define are answered with the stubs of the stored procedures, functions
// and packages, compiled and loaded into the client's engine session.
#include <utility>

#include "db/session.h"
#include "engine/compile.h"
#include "engine/db_stubs.h"
#include "engine/vm.h"
#include "nls/nls.h"

namespace engine::dblink {

StubUnits::StubUnits(std::shared_ptr<db::Session> database, vm::Session& engine, RowDescriber* describer,
                     UnitResolver* fallback, UnitResolver* types)
    : database_(std::move(database)), engine_(engine), describer_(describer), fallback_(fallback), types_(types) {}

StubUnits::~StubUnits() = default;

// The fallback is asked first, then the stubs already made, and only then is a new stub made. A
// failed attempt is not remembered, so the same name asked for again goes back to the database and
// adds its notes again.
std::shared_ptr<const CheckedUnit> StubUnits::findUnit(std::string_view owner, std::string_view name) {
  if (fallback_)
    if (auto u = fallback_->findUnit(owner, name)) return u;
  // An empty owner gives a key such as ".EMP", distinct from "HR.EMP": qualified and unqualified
  // requests have separate entries.
  const std::string key = nls::toUpper(owner) + '.' + nls::toUpper(name);
  if (auto it = made_.find(key); it != made_.end()) return it->second;
  // A stub's own compile asks only for what is there already (STPROC, the
  // specification of its body).
  if (making_) return nullptr;
  // Set around make because the compile in there passes this object as its resolver and so comes
  // back into findUnit.
  making_ = true;
  std::shared_ptr<const CheckedUnit> unit = make(owner, name);
  making_ = false;
  if (unit) made_[key] = unit;
  return unit;
}

std::shared_ptr<const CheckedUnit> StubUnits::make(std::string_view owner, std::string_view name) {
  StoredStub stub;
  std::string error;
  switch (makeStoredStub(*database_, describer_, owner, name, stub, error)) {
    case StubResult::NotFound:
      // A unit that types_ finds is also kept in made_ by findUnit.
      return types_ ? types_->findUnit(owner, name) : nullptr;
    case StubResult::Made: break;
    case StubResult::CannotPass:
      notes_.push_back(stub.owner + "." + stub.name + " cannot be called from client code: " + error);
      return nullptr;
    case StubResult::Failed:
      // The failure may come before the owner is known; the name as asked for then stands in the
      // note.
      notes_.push_back((stub.owner.empty() ? std::string(name) : stub.owner + "." + stub.name) +
                       " cannot be called: " + error);
      return nullptr;
  }
  const std::string full = stub.owner + "." + stub.name;
  if (stub.status != "VALID") {
    // The stored unit's own errors say why it cannot be called.
    notes_.push_back("the stored " + nls::toLower(stub.type) + " " + full + " is not valid:");
    for (const std::string& e : storedErrors(*database_, stub.owner, stub.name, stub.type)) notes_.push_back("  " + e);
    return nullptr;
  }
  for (const std::string& why : stub.leftOut) notes_.push_back(full + ": left out of its stub: " + why);
  // Compiles one text and loads it into the engine. Either failure leaves its reasons in notes_
  // and gives nullptr, so a result that is not null is both compiled and loaded.
  auto compile = [&](const std::string& text) -> std::shared_ptr<const CheckedUnit> {
    CompileOptions options;
    CompileResult r = compileUnit({}, text, {}, options, this);
    if (r.hasErrors() || !r.unit) {
      notes_.push_back("the stub of " + full + " does not compile");
      for (const Diagnostic& d : r.diagnostics) notes_.push_back("  " + formatDiagnostic(d));
      return nullptr;
    }
    std::string loadError;
    engine_.load(r.unit, loadError);
    if (!loadError.empty()) {
      notes_.push_back("the stub of " + full + " cannot be loaded: " + loadError);
      return nullptr;
    }
    return r.unit;
  };
  std::shared_ptr<const CheckedUnit> spec = compile(stub.spec);
  // A stub without a body is complete here.
  if (!spec || stub.body.empty()) return spec;
  // The body compiles against the specification just made.
  const std::string keys[] = {nls::toUpper(stub.owner) + '.' + nls::toUpper(stub.name), "." + nls::toUpper(stub.name)};
  // While making_ is set findUnit answers from the fallback and made_ alone, so the specification
  // must be there before the body compiles, under both the qualified and the bare name. If the
  // body fails both entries go again, else later requests would get a specification without its
  // body.
  for (const std::string& k : keys) made_[k] = spec;
  if (!compile(stub.body)) {
    for (const std::string& k : keys) made_.erase(k);
    return nullptr;
  }
  // Kept for explain, which finds the package by the qualifier written before the member.
  packages_[nls::toUpper(stub.name)] = stub.made;
  return spec;
}

// Empties the list as it hands it over, so a note is given out once.
std::vector<std::string> StubUnits::takeNotes() { return std::exchange(notes_, {}); }

// Replaces the text of a missing-component diagnostic when its qualifier is a stubbed package and
// there is a note on the member; other diagnostics keep their text.
void StubUnits::explain(std::string_view text, std::vector<Diagnostic>& diagnostics) const {
  constexpr int kNoComponent = 303;
  for (Diagnostic& d : diagnostics) {
    if (d.number != kNoComponent) continue;
    if (auto it = packages_.find(qualifierBefore(text, d.offset)); it != packages_.end())
      if (std::string note = stubMemberNote(text, d.offset, it->first, it->second); !note.empty())
        d.text = std::move(note);
  }
}

}  // namespace engine::dblink
