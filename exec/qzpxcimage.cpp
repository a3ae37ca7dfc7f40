// Units kept without their source: the compiled image a library stores for them, reading it back into a unit.
#include "exec/qzpxcimage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "common/bytes.h"
#include "common/env.h"
#include "engine/compile.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "exec/qzpxc.h"
#include "exec/qzpxcsize.h"
#include "foundation/qzfca.h"
#include "foundation/qzpcx.h"
#include "units/qzpep.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpsdfind.h"
#include "units/qzpsp.h"

namespace qz {

namespace {

constexpr std::uint8_t kMagic[4] = {'H', 'V', 'C', 'I'};
// 2: each unit used carries the signature of its specification.
constexpr std::uint8_t kVersion = 2;
constexpr std::uint8_t kPartA = 0x1;

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A text behind a 32-bit length.
bool readText(common::BoundedReader& in, std::string& out) {
  std::span<const std::uint8_t> s;
  if (!in.counted(s)) return false;
  out.assign(reinterpret_cast<const char*>(s.data()), s.size());
  return true;
}

std::string nameOf(common::Env& env, qzppu& unit) {
  return unit.context ? qzppugname(env, *unit.context, unit).value_or("") : std::string();
}

common::MsgCode damaged(common::Env& env, qzppu& unit, std::string_view why) {
  env.errors().push(kQzpxcImageDamaged, {nameOf(env, unit), why});
  return kQzpxcImageDamaged;
}

// The engine's code of the image, checked whole.
bool inflateCode(common::Env& env, qzppu& unit, const qzpxcimage& image, engine::image::CompiledUnit& out) {
  std::string why;
  const engine::image::ImageStatus st = engine::image::inflate(image.code, out, why);
  if (st == engine::image::ImageStatus::Ok) return true;
  damaged(env, unit, std::string(engine::image::statusText(st)) + (why.empty() ? "" : " in " + why));
  return false;
}

// A package or object type specification is what callers compile
// against, whole: its image carries it as its interface and no code (its
// variables' initial values are generated from it where it is loaded).
bool specificationKind(const qzppu& unit) { return (unit.kind & (kQzppuPackageSpec | kQzppuTypeSpec)) != 0; }
// A package or object type body has no interface of its own: its code
// stands for the subprograms its specification declares.
bool bodyOfSpecification(const qzppu& unit) { return qzpnsrbodykind(unit.kind); }

}  // namespace

std::vector<std::uint8_t> qzpxcimagewrite(const qzpxcimage& image) {
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  out.push_back(kVersion);
  out.push_back(image.debugTables ? kPartA : 0);
  out.push_back(0);
  out.push_back(0);
  common::putCounted(out, bytesOf(image.interface));
  common::putU32(out, static_cast<std::uint32_t>(image.uses.size()));
  for (const auto& d : image.uses) {
    common::putU32(out, d.kind);
    common::putCounted(out, bytesOf(d.name));
    common::putU32(out, static_cast<std::uint32_t>(d.signature >> 32));
    common::putU32(out, static_cast<std::uint32_t>(d.signature));
  }
  common::putCounted(out, image.code);
  return out;
}

bool qzpxcimageread(std::span<const std::uint8_t> bytes, qzpxcimage& out, std::string& why) {
  out = {};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
    why = "not a compiled image";
    return false;
  }
  const std::uint8_t version = bytes[4];
  if (version == 0 || version > kVersion) {
    why = "unknown image version";
    return false;
  }
  out.debugTables = (bytes[5] & kPartA) != 0;
  common::BoundedReader in(bytes.subspan(8));
  std::uint32_t count = 0;
  if (!readText(in, out.interface) || !in.u32(count)) {
    why = "cut short";
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    qzpxcimage::Dependency d;
    std::uint32_t high = 0, low = 0;
    if (!in.u32(d.kind) || !readText(in, d.name) || (version >= 2 && (!in.u32(high) || !in.u32(low)))) {
      why = "cut short";
      return false;
    }
    d.signature = (std::uint64_t{high} << 32) | low;
    out.uses.push_back(std::move(d));
  }
  std::span<const std::uint8_t> code;
  if (!in.counted(code) || !in.done()) {
    why = "cut short or followed by stray bytes";
    return false;
  }
  out.code.assign(code.begin(), code.end());
  return true;
}

std::optional<std::vector<std::uint8_t>> qzpxcimagemake(common::Env& env, qzppu& unit, bool partA) {
  qzpcx* cx = unit.context;
  if (!cx) return std::vector<std::uint8_t>{};
  const std::string name = nameOf(env, unit);
  if (qzppuimageonly(unit)) {
    qzpxcimage held;
    std::string why;
    if (!qzpxcimageread(unit.image, held, why)) {
      damaged(env, unit, why);
      return std::nullopt;
    }
    // Part A cannot be made again once it was left out.
    if (partA || !held.debugTables) return unit.image;
    if (!held.code.empty()) {
      engine::image::CompiledUnit code;
      if (!inflateCode(env, unit, held, code)) return std::nullopt;
      engine::image::stripDebug(code);
      held.code = engine::image::flatten(code);
    }
    held.debugTables = false;
    return qzpxcimagewrite(held);
  }
  if (!qzpepimagecapable(unit) || !unit.source) return std::vector<std::uint8_t>{};
  qzpxcimage image;
  for (qzppu* d : unit.dependsOn) {
    if (!d || d == &unit) continue;
    image.uses.push_back({d->kind, nameOf(env, *d), d->specSignature});
  }
  if (specificationKind(unit)) {
    image.interface = *unit.source;
    image.debugTables = partA;
    return qzpxcimagewrite(image);
  }
  if (!bodyOfSpecification(unit)) {
    {
      common::ErrorFrame quiet(env.errors());
      image.interface = qzpspspec(env, *unit.source).value_or("");
    }
    if (image.interface.empty()) {
      env.errors().push(kQzpxcNoImage, {name, "its specification cannot be read from its source"});
      return std::nullopt;
    }
  }
  // The code is generated in a session of its own, after the units it uses,
  // just as a run would load it.
  engine::vm::Session scratch;
  if (qzpxcload(env, *cx, scratch, unit)) return std::nullopt;
  engine::image::CompiledUnit code;
  std::string why;
  if (engine::image::captureUnit(scratch, *unit.checked, code, why) != engine::image::ImageStatus::Ok) {
    env.errors().push(kQzpxcNoImage, {name, why});
    return std::nullopt;
  }
  if (!partA) engine::image::stripDebug(code);
  image.debugTables = partA;
  image.code = engine::image::flatten(code);
  return qzpxcimagewrite(image);
}

bool qzpxcimageadopt(common::Env& env, qzpcx& cx, qzppu& unit, std::span<const std::uint8_t> bytes) {
  if (unit.source || unit.leading || unit.trailing) return false;
  qzpxcimage image;
  std::string why;
  if (!qzpxcimageread(bytes, image, why)) return damaged(env, unit, why), false;
  if (specificationKind(unit) != image.code.empty()) return damaged(env, unit, "its code does not fit its kind"), false;
  engine::image::CompiledUnit code;
  if (!image.code.empty() && !inflateCode(env, unit, image, code)) return false;
  unit.dependsOn.clear();
  if (bodyOfSpecification(unit)) {
    if (!image.interface.empty()) return damaged(env, unit, "a body carries no specification"), false;
    // Nothing to compile: the body stands as its name and kind until its
    // code is installed after its specification.
    auto shell = std::make_shared<engine::CheckedUnit>();
    shell->kind = unit.kind;
    shell->name = nameOf(env, unit);
    unit.checked = std::move(shell);
    unit.specSignature = 0;
    return true;
  }
  // Callers compile against the specification the image carries.
  qzpsdunits units(env, cx);
  engine::CompileOptions options;
  engine::CompileResult result;
  if (!qzfcaprotect(env, cx, qzfcaon::Push,
                    [&] { result = engine::compileUnit({}, image.interface, {}, options, &units); }))
    return false;
  const bool fits = result.unit && result.unit->unitSymbol &&
                    (specificationKind(unit) ? result.unit->kind == unit.kind : result.unit->unitSymbol->isSubprogram());
  if (result.hasErrors() || !fits) return damaged(env, unit, "its specification does not compile"), false;
  // Compiled from its heading alone, the unit stands for its body: stops in
  // its installed code name the body.
  if (!specificationKind(unit)) std::const_pointer_cast<engine::CheckedUnit>(result.unit)->kind = unit.kind;
  unit.checked = result.unit;
  unit.specSignature = result.signature;
  for (qzppu* d : units.used())
    if (d != &unit) unit.dependsOn.append(d);
  return true;
}

common::MsgCode qzpxcimageinstall(common::Env& env, qzpcx& cx, engine::vm::Session& session, qzppu& unit,
                                  const std::function<common::MsgCode(qzppu&)>& load) {
  if (!unit.checked) {
    env.errors().push(kQzpxcNotCompiled);
    return kQzpxcNotCompiled;
  }
  if (session.loaded(unit.checked.get())) return 0;
  qzpxcimage image;
  std::string why;
  if (!qzpxcimageread(unit.image, image, why)) return damaged(env, unit, why);
  engine::image::CompiledUnit code;
  if (!inflateCode(env, unit, image, code)) return kQzpxcImageDamaged;
  // The units its code uses come first: their package variables must hold
  // the places the image's code was made with, and the calls it makes by
  // unit and name must find their code.
  auto find = [&](const std::string& name, std::uint32_t kind) {
    common::ErrorFrame quiet(env.errors());
    // As the compiler finds a unit: through the namespace, its libraries and
    // its parents, compiled when it is not yet.
    qzppu* found = qzpsdfindpu(env, cx, name, kind == kQzppuPackageBody ? std::uint32_t{kQzppuPackageBody} : 0x200u);
    if (found) qzpxccompiled(env, cx, *found);
    return found;
  };
  const engine::CheckedUnit* spec = nullptr;
  for (const auto& d : image.uses) {
    qzppu* used = find(d.name, d.kind);
    if (!used) {
      env.errors().push(kQzpxcImageNeeds, {nameOf(env, unit), d.name});
      return kQzpxcImageNeeds;
    }
    if (d.signature && used->specSignature && used->specSignature != d.signature) {
      env.errors().push(kQzpxcImageStale, {nameOf(env, unit), d.name});
      return kQzpxcImageStale;
    }
    if (common::MsgCode rc = load(*used)) return rc;
    if (bodyOfSpecification(unit) && (used->kind & (kQzppuPackageSpec | kQzppuTypeSpec)) && used->checked &&
        used->checked->name == unit.checked->name)
      spec = used->checked.get();
  }
  if (bodyOfSpecification(unit) && !spec) {
    env.errors().push(kQzpxcImageNeeds, {nameOf(env, unit), unit.checked->name});
    return kQzpxcImageNeeds;
  }
  std::set<std::string> named;
  for (const auto& p : code.packages) named.insert(p.name);
  for (std::size_t i = 0; i < code.bodies.size(); ++i)
    for (std::size_t k = 0; k < code.bodies[i]->callees.size() && k < code.links[i].callees.size(); ++k)
      if (code.links[i].callees[k].target == engine::image::kNoIndex) named.insert(code.bodies[i]->callees[k].unitName);
  named.erase(code.name);
  // A name found nowhere may still be a native the session offers.
  for (const std::string& n : named)
    if (qzppu* used = n.empty() ? nullptr : find(n, 0))
      if (common::MsgCode rc = load(*used)) return rc;
  auto linker = std::make_shared<engine::image::Linker>(session);
  const engine::vm::Proto* main = linker->install(code, unit.checked.get());
  session.bindInterface(unit.checked, main, linker->installed());
  session.keepAlive(linker);
  if (spec) {
    const std::vector<std::string> missing = session.bindSpecification(*spec);
    if (!missing.empty()) return damaged(env, unit, "no code for " + missing.front());
  }
  return 0;
}

bool qzpxcimagehascode(const qzppu& unit) { return qzppuimageonly(unit) && !specificationKind(unit); }

std::optional<std::string> qzpxcimageinterface(const qzppu& unit) {
  qzpxcimage image;
  std::string why;
  if (!qzppuimageonly(unit) || !qzpxcimageread(unit.image, image, why)) return std::nullopt;
  return image.interface;
}

common::MsgCode qzpxcimagesizes(common::Env& env, qzppu& unit, std::uint32_t& code, std::uint32_t& debug) {
  code = debug = 0;
  qzpxcimage image;
  engine::image::CompiledUnit compiled;
  std::string why;
  if (!qzpxcimageread(unit.image, image, why)) return damaged(env, unit, why);
  if (image.code.empty()) return 0;
  if (!inflateCode(env, unit, image, compiled)) return kQzpxcImageDamaged;
  engine::image::stripDebug(compiled);
  code = static_cast<std::uint32_t>(engine::image::flatten(compiled).size());
  debug = static_cast<std::uint32_t>(image.code.size()) - std::min<std::uint32_t>(code, static_cast<std::uint32_t>(image.code.size()));
  return 0;
}

void qzpxcimagehooks() {
  qzpepsetimagemaker(qzpxcimagemake);
  qzpepsetinflate([](common::Env& env, qzpcx& cx, qzppu& unit, std::string_view, std::span<const std::uint8_t> bytes) {
    return qzpxcimageadopt(env, cx, unit, bytes);
  });
  qzpepsetimageuses([](std::span<const std::uint8_t> bytes) {
    std::vector<qzpepuse> out;
    qzpxcimage image;
    std::string why;
    if (qzpxcimageread(bytes, image, why))
      for (const auto& d : image.uses) out.push_back({d.name, d.kind});
    return out;
  });
}

}  // namespace qz
