// Writing the stored unit form.
#include "units/qzpep.h"

#include <cstring>

#include "common/env.h"
#include "units/qzpepfields.h"
#include "units/qzppuimage.h"
#include "units/qzppuint.h"

namespace qz {

using namespace epfields;

// Turns a program unit into its stored bytes in steps driven by one field table. `gather` copies
// the unit into a record and settles the mask words, `formSize` adds up the fields those masks
// call for, and `write` puts the same fields out in the same order. The size and encode entries
// share this path, so a reported length matches the bytes produced. `qzpepsencode` wraps it for
// saving and retries with less of the compiled image when an attempt fails. The hook that makes
// images is a single object shared by all callers.
std::string_view qzpepcharsetname(std::uint16_t id) {
  switch (id) {
    case kQzpepAscii: return "US-ASCII";
    case kQzpepLatin1: return "ISO-8859-1";
    case kQzpepWindows1252: return "windows-1252";
    case kQzpepUtf8: return "UTF-8";
    default: return {};
  }
}

namespace {

// The mask words from the store options.
void optionMasks(common::Env& env, const qzpepoptions& o, const qzppu& u, std::uint32_t& a, std::uint32_t& b) {
  const std::uint32_t w = o[0], w2 = o[1];
  // With bit 0x40000000 clear, the masks are built from the selection bits; with it set, they are
  // the ones `qzppuvalid` fills in for this unit. The exclusions at the end apply either way.
  if (!(w & 0x40000000u)) {
    a = 0x80010088u;
    b = 0x2400u;
    if (w & 0x300) a |= pa::kLeading;
    if ((w & 0x3) && !((w & 0x80000000u) && (w2 & 0x20000))) a |= pa::kSource;
    if (w & 0xc00) a |= pa::kTrailing;
    if (w & 0x3000) a |= pa::kTitle;
    if (w & 0x10) {
      a |= pa::kImage;
      std::uint32_t parts = w & (pa::kImagePartA | pa::kImagePartB);
      // Asking for the image without naming a part means both parts: a first word of 0x10 alone
      // sets both part bits.
      a |= parts ? parts : (pa::kImagePartA | pa::kImagePartB);
    }
    if (w & 0x80000000u) {
      if (w2 & 0x2) b |= pb::kBindRefs;
      if (w2 & 0x4) b |= pb::kView;
    }
  } else {
    std::uint32_t c = 0;
    qzppuvalid(env, u, a, b, c);
  }
  // The top bit of the first word says that the second word counts. These exclusions run last so
  // that they override whatever either branch selected; dropping the image also drops its part
  // bits, while dropping part A leaves the rest of the image wanted.
  if (w & 0x80000000u) {
    if (w2 & 0x20000) a &= ~pa::kSource;
    if (w2 & 0x40000) a &= ~pa::kImagePartA;
    if (w2 & 0x20000000) a &= ~(pa::kImage | pa::kImagePartA | pa::kImagePartB);
  }
}

// The local static is built on first use, so a hook can be installed even during static
// initialization elsewhere.
qzpepimagemaker& imageMaker() {
  static qzpepimagemaker hook;
  return hook;
}

// The unit's stored compiled image: its own, or while unchanged that of the
// unit it was copied from.
const std::vector<std::uint8_t>& imageOf(const qzppu& u) {
  // The walk stops at the first unit that has an image, has no parent or was modified. A modified
  // copy without an image therefore yields its own empty vector, never its parent's outdated code.
  const qzppu* holder = &u;
  while (holder->image.empty() && holder->parent && !holder->is(kQzppuModified)) holder = holder->parent;
  return holder->image;
}

// Reads the unit into a record; 0 or the code pushed.
common::MsgCode gather(common::Env& env, qzppu& u, const qzpepoptions& given, qzpep& r) {
  r = qzpep{};
  r.mark = kQzpepMark;
  r.version = kQzpepVersion;
  r.charset = kQzpepSessionCharset;
  qzpepoptions o = given;
  // A unit without a context keeps the zero words, which select no texts and no image.
  if (o[0] == 0 && u.context) o = {u.context->storedFormOptions[0], u.context->storedFormOptions[1], 0};
  std::uint32_t a = 0, b = 0;
  optionMasks(env, o, u, a, b);
  if (a & pa::kImage) {
    a |= kQzppuMore;
    b |= pb::kCompiledUnit;
  }
  qzppuattrs at;
  // The kind, the debug flag and the compiled flag are fetched whatever the options say, because
  // later steps depend on them. Texts and names are fetched only when the masks ask.
  at.words((a & (pa::kSource | pa::kLeading | pa::kTrailing | pa::kTitle)) | pa::kKind,
           (b & (pb::kExplicitName | pb::kStoredWords)) | pb::kDebugStub | pb::kCompiledUnit);
  if (qzppuget(env, &u, at)) {
    env.errors().push(kQzpepUnit);
    return kQzpepUnit;
  }
  if (!at.compiledUnit) a &= ~(pa::kImage | pa::kImagePartA | pa::kImagePartB);
  // A unit read back without source has none to write: its image is all.
  if (!at.source.copy) a &= ~pa::kSource;
  a &= ~pa::kContext;
  // The compiled flag has served its query and is kept out of the mask word that will be stored.
  b &= ~pb::kCompiledUnit;
  r.kind = at.kind;
  r.source = std::move(at.source.copy);
  r.leading = std::move(at.leading.copy);
  r.trailing = std::move(at.trailing.copy);
  r.title = std::move(at.title.copy);
  r.flags = at.debugStub ? 1 : 0;
  if (b & pb::kStoredWords) r.storedWords = at.storedWords;
  if (b & pb::kExplicitName) r.name = std::move(at.explicitName.copy);
  if ((a & pa::kImage) && !(a & pa::kSource) && (a & pa::kImagePartB) && imageMaker()) {
    // Without its source the unit is read back from its image alone: the
    // engine's code of it (part B), with the debugger's tables (part A)
    // unless they are left out.
    if (qzppuencode(env, &u, (a & pa::kImagePartA) != 0)) {
      env.errors().push(kQzpepUnit);
      return kQzpepUnit;
    }
    r.image = u.image;
    // An empty image is not a failure: the image bits go and the surrounding texts stay. Clearing
    // a mask bit is enough to leave a text out, since sizing and writing consult the masks and not
    // the record's strings.
    if (r.image.empty()) a &= ~(pa::kImage | pa::kImagePartA | pa::kImagePartB);
    // The texts around the main piece are source too.
    else a &= ~(pa::kLeading | pa::kTrailing);
  } else if (a & pa::kImage) {
    // The compiled form is opaque here: the engine flattened it when it
    // compiled the unit.
    r.image = imageOf(u);
  }
  if ((a & kQzppuMore) && (b & pb::kBindRefs))
    for (const auto& ref : u.bindRefs) r.binds.push_back(qzpbrcopy(env, *ref));
  if ((a & kQzppuMore) && (b & pb::kView)) {
    if (qzpui* view = unitint::head(u).view.get()) {
      // All view fields are requested, then the mask is replaced by the view's own, because that
      // value is stored as field 12 and decides which of fields 13 to 20 follow.
      r.view.mask = 0xff;
      qzpuiget(env, *view, r.view);
      r.view.mask = view->fieldMask;
      if (view->title) r.viewTitle = unitint::cutName(*view->title);
    }
  }
  // Every completed record has a name: the explicit one if it was requested and exists, otherwise
  // one looked up through the context. Without either, the unit cannot be written.
  if (!(b & pb::kExplicitName) || !r.name) {
    if (!u.context) {
      env.errors().push(kQzpepUnit);
      return kQzpepUnit;
    }
    r.name = qzppugname(env, *u.context, u);
    if (!r.name) {
      env.errors().push(kQzpepUnit);
      return kQzpepUnit;
    }
    b |= pb::kExplicitName;
  }
  // The masks are stored last because the steps above keep clearing and adding bits; they must
  // describe exactly the fields to be written.
  r.mask = {a, b, 0};
  return 0;
}

// An absent text still takes its length word: absent counts 4 bytes, "ABC" counts 7.
std::size_t textSize(const std::optional<std::string>& t) { return 4 + (t ? t->size() : 0); }

// Callers dereference the result unchecked, so every field that `widthOf` calls text needs a case
// here.
const std::optional<std::string>* textField(const qzpep& r, int field) {
  switch (field) {
    case 7: return &r.leading;
    case 8: return &r.source;
    case 9: return &r.trailing;
    case 10: return &r.title;
    case 13: return &r.viewTitle;
    case 24: return &r.name;
    default: return nullptr;
  }
}

std::uint32_t wordField(const qzpep& r, int field) {
  switch (field) {
    case 0: return r.mark;
    case 1: return r.version;
    case 2: return r.kind;
    case 3: return r.mask[0];
    case 4: return r.mask[1];
    case 5: return r.total;
    case 12: return r.view.mask;
    case 14: return r.view.first[0];
    case 15: return r.view.first[1];
    case 16: return r.view.second[0];
    case 17: return r.view.second[1];
    case 18: return 0;  // the pair word: always written as 0
    case 19: return r.view.split;
    case 20: return r.view.lastWord;
    case 23: return r.flags;
    case 25: return r.storedWords[0];
    case 26: return r.storedWords[1];
    case 27: return r.mask[2];
    case 28: return 0;
    default: return 0;
  }
}

// Must mirror `write` branch for branch, or the output buffer would be over- or underfilled. With
// a three-byte name and no optional field, the sum is 24 for six words, 2 for the character set, 7
// for the name and 4 each for fields 23 and 27: 41 bytes.
std::size_t formSize(const qzpep& r) {
  std::size_t n = 0;
  for (int f : order(kQzpepVersion)) {
    if (!present(f, r.mask[0], r.mask[1], r.view.mask)) continue;
    switch (widthOf(f)) {
      case kU32: n += 4; break;
      case kU16: case kShort: n += 2; break;
      case kText: n += textSize(*textField(r, f)); break;
      case kBuffer: n += 4 + r.image.size(); break;
      default: n += 4 + 8 * r.binds.size(); break;
    }
  }
  return n;
}

// Moves the caller's pointer forward and checks no bound; room comes from `formSize`. The value 13
// becomes the bytes 00 00 00 0D.
void put32(std::uint8_t*& p, std::uint32_t v) {
  *p++ = static_cast<std::uint8_t>(v >> 24);
  *p++ = static_cast<std::uint8_t>(v >> 16);
  *p++ = static_cast<std::uint8_t>(v >> 8);
  *p++ = static_cast<std::uint8_t>(v);
}
void put16(std::uint8_t*& p, std::uint32_t v) {
  *p++ = static_cast<std::uint8_t>(v >> 8);
  *p++ = static_cast<std::uint8_t>(v);
}
void putBytes(std::uint8_t*& p, const void* data, std::size_t n) {
  // An empty vector may give a null data pointer, which `memcpy` must not receive even for zero
  // bytes.
  if (n) std::memcpy(p, data, n);
  p += n;
}

void write(const qzpep& r, std::uint8_t* p) {
  for (int f : order(kQzpepVersion)) {
    if (!present(f, r.mask[0], r.mask[1], r.view.mask)) continue;
    switch (widthOf(f)) {
      case kU32: put32(p, wordField(r, f)); break;
      case kU16: put16(p, r.charset); break;
      case kShort: put16(p, wordField(r, f) & 0xffff); break;
      case kText: {
        const auto& t = *textField(r, f);
        put32(p, t ? static_cast<std::uint32_t>(t->size()) : 0);
        if (t) putBytes(p, t->data(), t->size());
        break;
      }
      case kBuffer:
        put32(p, static_cast<std::uint32_t>(r.image.size()));
        putBytes(p, r.image.data(), r.image.size());
        break;
      default:
        put32(p, static_cast<std::uint32_t>(r.binds.size()));
        for (const auto& b : r.binds) {
          put32(p, b->number);
          put32(p, b->mode);
        }
        break;
    }
  }
}

}  // namespace

std::size_t qzpepsize(common::Env& env, qzppu& unit, const qzpepoptions& options) {
  qzpep r;
  if (gather(env, unit, options, r)) return 0;
  return formSize(r);
}

common::MsgCode qzpepencode(common::Env& env, qzppu& unit, std::span<std::uint8_t> buffer,
                            std::size_t& size, const qzpepoptions& options) {
  qzpep r;
  if (common::MsgCode rc = gather(env, unit, options, r)) return rc;
  // The total is itself a field, so it must be known before writing. Its width is fixed, so
  // setting it doesn't change the sum.
  r.total = static_cast<std::uint32_t>(formSize(r));
  // Set before the room check, so a caller whose buffer is too small learns how much to provide.
  size = r.total;
  if (buffer.size() < r.total) {
    env.errors().push(kQzpepSmall);
    return kQzpepSmall;
  }
  write(r, buffer.data());
  return 0;
}

std::optional<std::vector<std::uint8_t>> qzpepencode(common::Env& env, qzppu& unit,
                                                     const qzpepoptions& options) {
  qzpep r;
  if (gather(env, unit, options, r)) return std::nullopt;
  std::size_t total = formSize(r);
  // Field 5 has 32 bits, so a longer form could not record its own length.
  if (total > 0xffffffffu) {
    env.errors().push(kQzpepNotStored, {r.name.value_or("")});
    return std::nullopt;
  }
  r.total = static_cast<std::uint32_t>(total);
  std::vector<std::uint8_t> out(total);
  write(r, out.data());
  return out;
}

namespace {

// One encoding attempt; a failed one leaves no errors behind.
std::optional<std::vector<std::uint8_t>> attempt(common::Env& env, qzppu& unit,
                                                 const qzpepoptions& o) {
  // The count marks where this attempt began; errors the caller already had stay in place.
  const int before = env.errors().count();
  auto bytes = qzpepencode(env, unit, o);
  if (!bytes)
    while (env.errors().count() > before) env.errors().pop();
  return bytes;
}

}  // namespace

void qzpepsetimagemaker(qzpepimagemaker hook) { imageMaker() = std::move(hook); }
const qzpepimagemaker& qzpepgetimagemaker() { return imageMaker(); }

bool qzpepimagecapable(const qzppu& unit) {
  if (!imageMaker()) return false;
  if (qzppuimageonly(unit)) return true;
  return (unit.kind & (kQzppuPackagesAndBodies | kQzppuTypes)) && unit.checked && unit.source;
}

std::optional<std::vector<std::uint8_t>> qzpepsencode(common::Env& env, qzppu& unit,
                                                      const qzpepoptions& options, bool noConfirm) {
  qzpcx* cx = unit.context;
  auto unitName = [&] { return cx ? qzppugname(env, *cx, unit).value_or("") : unitint::peekName(unit); };
  qzpepoptions o = options;
  // Resolved here for the tests below and for the retries. A retry sets the top bit, so its first
  // word is no longer 0 and `gather` would not fill in the session's options itself.
  if (o[0] == 0 && cx) o = {cx->storedFormOptions[0], cx->storedFormOptions[1], 0};
  {
    // Without its source a unit is read back from its compiled image alone;
    // one that has no image would be stored as nothing at all.
    const bool sourceLeftOut = (o[0] & 0x80000000u) && (o[1] & 0x20000);
    const bool imageLeftOut = (o[0] & 0x80000000u) && (o[1] & 0x20000000);
    const bool hasSource = unit.source || unit.leading || unit.trailing;
    const bool imageOnly = qzppuimageonly(unit);
    if ((sourceLeftOut && (imageLeftOut || !qzpepimagecapable(unit)) && hasSource) || (imageOnly && imageLeftOut)) {
      env.errors().push(kQzpepNoImage, {unitName()});
      return std::nullopt;
    }
    // Its image is all that is written of it: why it cannot be made is
    // worth more than the fallbacks below, which all keep the source.
    if ((sourceLeftOut || imageOnly) && !imageLeftOut) {
      // Calls the encoder directly instead of `attempt`, so the underlying errors stay beneath the
      // final message.
      auto bytes = qzpepencode(env, unit, options);
      if (!bytes) env.errors().push(kQzpepNotStored, {unitName()});
      return bytes;
    }
  }
  if (auto bytes = attempt(env, unit, options)) return bytes;
  const std::string name = unitName();
  const bool compiled = qzppucompiledunit(unit) != 0;
  // Holds a view into `name`, which must outlive every question asked below.
  std::array<std::string_view, 1> args{name};
  auto refused = [&]() -> std::optional<std::vector<std::uint8_t>> {
    env.errors().push(kQzpepNotStored, {name});
    return std::nullopt;
  };
  // Answers 1 for yes, 0 for no and -1 when the question could not be put, which includes a unit
  // without a context.
  auto agree = [&](common::MsgCode question) -> int {
    if (noConfirm) return 1;
    int yes = 0;
    if (!cx || qzpcxconfirm(env, *cx, question, args, yes)) return -1;
    return yes;
  };
  const bool partAExcluded = (o[0] & 0x80000000u) && (o[1] & 0x40000);
  if (compiled && unit.is(kQzppuImageA) && !partAExcluded) {
    int yes = agree(common::msgcode("qzpep", 2));
    if (yes < 0) return std::nullopt;
    if (!yes) return refused();
    o[0] |= 0x80000000u;
    // The exclusion stays in `o`, so the second retry adds to it.
    o[1] |= 0x40000;
    if (auto bytes = attempt(env, unit, o)) return bytes;
  }
  const bool imageExcluded = (o[0] & 0x80000000u) && (o[1] & 0x20000000);
  const bool sourceExcluded = (o[0] & 0x80000000u) && (o[1] & 0x20000);
  // Dropping the whole image makes sense only while some source text remains to be written.
  if (compiled && !imageExcluded && !sourceExcluded && (unit.source || unit.leading || unit.trailing)) {
    int yes = agree(common::msgcode("qzpep", 3));
    if (yes < 0) return std::nullopt;
    if (!yes) return refused();
    o[0] |= 0x80000000u;
    o[1] |= 0x20000000;
    if (auto bytes = attempt(env, unit, o)) return bytes;
  }
  // Failed attempts removed their own errors, so this message is what the caller finds.
  return refused();
}

}  // namespace qz
