// Reading the stored unit form: into a record, into a new program unit, or
// a few fields without making a unit.
#include <cstring>
#include <limits>
#include <mutex>

#include "common/bytes.h"
#include "common/env.h"
#include "nls/nls.h"
#include "units/qzpep.h"
#include "units/qzpepfields.h"
#include "units/qzpns.h"
#include "units/qzppuint.h"
#include "units/qzpsp.h"
#include "foundation/qzxst.h"
#include "units/qzppuimage.h"

namespace qz {

using namespace epfields;

namespace {

// Reads stored bytes through a bounded reader into a record, from which `qzpepget` copies single
// fields and `qzpepdecode` builds a unit. Decoding narrows the stored masks by the options,
// converts texts, creates the unit, and only then attaches the image or marks the unit for
// compiling from source. A scope object puts the session's namespace and current unit back on
// every exit. The two hooks kept here are shared by all callers.
qzpepinflate& inflateHook() {
  static qzpepinflate hook;
  return hook;
}
qzpepimageuses& usesHook() {
  static qzpepimageuses hook;
  return hook;
}

using Reader = common::BoundedReader;

std::optional<std::string>* textSlot(qzpep& r, int field) {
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

// The result is written through unchecked, so each field read as a word or a short needs a slot
// here. The character set has its own branch in `readField`.
std::uint32_t* wordSlot(qzpep& r, int field) {
  switch (field) {
    case 0: return &r.mark;
    case 1: return &r.version;
    case 2: return &r.kind;
    case 3: return &r.mask[0];
    case 4: return &r.mask[1];
    case 5: return &r.total;
    case 12: return &r.view.mask;
    case 14: return &r.view.first[0];
    case 15: return &r.view.first[1];
    case 16: return &r.view.second[0];
    case 17: return &r.view.second[1];
    case 18: return &r.view.pairWord;
    case 19: return &r.view.split;
    case 20: return &r.view.lastWord;
    case 23: return &r.flags;
    case 25: return &r.storedWords[0];
    case 26: return &r.storedWords[1];
    case 27: return &r.mask[2];
    case 28: return &r.reserved;
    default: return nullptr;
  }
}

common::MsgCode cut(common::Env& env) {
  env.errors().push(kQzpepTruncated);
  return kQzpepTruncated;
}

// A nonzero result ends the whole read, leaving the record filled up to the failing field.
common::MsgCode readField(common::Env& env, Reader& in, qzpep& r, int field,
                          std::span<const std::uint8_t> bytes) {
  switch (widthOf(field)) {
    case kU32: {
      std::uint32_t v = 0;
      if (!in.u32(v)) return cut(env);
      *wordSlot(r, field) = v;
      if (field == 5) {
        // The total length may not claim more than the bytes given, nor
        // less than what has been read already.
        if (v > bytes.size() || v < in.pos()) return cut(env);
        // Later reads stop at the claimed total, so bytes following the form are not taken for
        // fields. In version 13 six words have been read by now, so a total below 24 is refused,
        // as is 101 when 100 bytes were given.
        in.limit(v);
      }
      return 0;
    }
    case kU16: {
      std::uint32_t v = 0;
      if (!in.u16(v)) return cut(env);
      r.charset = static_cast<std::uint16_t>(v);
      return 0;
    }
    case kShort: {
      std::uint32_t v = 0;
      if (!in.u16(v)) return cut(env);
      *wordSlot(r, field) = v;
      return 0;
    }
    case kText: {
      std::uint32_t n = 0;
      const std::uint8_t* p = nullptr;
      if (!in.u32(n) || !in.take(n, p)) return cut(env);
      // Only the unit name has a limit of its own; other texts are bounded by the bytes available.
      if (field == 24 && n > kQzppuNameMax) {
        env.errors().push(kQzpepLongName);
        return kQzpepLongName;
      }
      // A zero length gives an empty string, not an absent one. As the writer stores a missing
      // text as length 0, the two look the same after reading.
      textSlot(r, field)->emplace(reinterpret_cast<const char*>(p), n);
      return 0;
    }
    case kBuffer: {
      std::uint32_t n = 0;
      const std::uint8_t* p = nullptr;
      if (!in.u32(n) || !in.take(n, p)) return cut(env);
      r.image.assign(p, p + n);
      return 0;
    }
    case kBinds:
    case kOldBinds: {
      std::uint32_t count = 0;
      if (!in.u32(count)) return cut(env);
      // Multiplied in 64 bits: a count of 0x20000000 needs 0x100000000 bytes, which would wrap to
      // 0 in 32 bits and pass. As the room for all pairs is proven here, the reads in the loop
      // need no check.
      if (!in.has(std::uint64_t{count} * 8)) return cut(env);
      r.binds.clear();
      for (std::uint32_t i = 0; i < count; ++i) {
        qzpbrattrs a{kQzpbrNumber | kQzpbrMode, 0, 0};
        in.u32(a.number);
        in.u32(a.mode);
        r.binds.push_back(qzpbrcreate(env, a));
      }
      return 0;
    }
    default:
      env.errors().push(kQzpepWidth);
      return kQzpepWidth;
  }
}

// Restores the session's current namespace and unit being compiled.
class DecodeScope {
 public:
  DecodeScope(qzpcx& cx) : cx_(cx), ns_(cx.currentNamespace), compiling_(cx.unitBeingCompiled) {}
  ~DecodeScope() {
    cx_.currentNamespace = ns_;
    cx_.unitBeingCompiled = compiling_;
  }
  DecodeScope(const DecodeScope&) = delete;
  DecodeScope& operator=(const DecodeScope&) = delete;

 private:
  qzpcx& cx_;
  qzpns* ns_;
  qzppu* compiling_;
};

// The slot borrows the string's characters, so the string must stay alive and unchanged until the
// unit is created. The companion bit, which marks the length as given, is set only when there is a
// text.
void setText(qzpcxtext& slot, const std::optional<std::string>& text, std::uint32_t& word,
             std::uint32_t companion) {
  slot.text = text ? text->c_str() : nullptr;
  slot.length = text ? text->size() : 0;
  if (text) word |= companion;
}

}  // namespace

void qzpepsetinflate(qzpepinflate hook) { inflateHook() = std::move(hook); }
const qzpepinflate& qzpepgetinflate() { return inflateHook(); }
void qzpepsetimageuses(qzpepimageuses hook) { usesHook() = std::move(hook); }
const qzpepimageuses& qzpepgetimageuses() { return usesHook(); }

common::MsgCode qzpeptconvert(common::Env& env, std::uint16_t target, std::uint16_t source,
                              std::string& text) {
  std::string_view to = qzpepcharsetname(target), from = qzpepcharsetname(source);
  // An unknown id on either side is reported differently from a conversion that fails, and in both
  // cases the text is left as it was.
  if (to.empty() || from.empty()) {
    env.errors().push(kQzpepConvert);
    return kQzpepConvert;
  }
  std::optional<std::string> out = nls::convert(text, from, to);
  if (!out) {
    env.errors().push(kQzpepConvertLost);
    return kQzpepConvertLost;
  }
  text = std::move(*out);
  return 0;
}

common::MsgCode qzpepdget(common::Env& env, qzpcx&, std::span<const std::uint8_t> bytes, qzpep& r) {
  r = qzpep{};
  if (bytes.empty()) {
    env.errors().push(kQzpepUnit);
    return kQzpepUnit;
  }
  Reader in(bytes);
  if (!in.u32(r.mark) || !in.u32(r.version)) return cut(env);
  if (r.version == 0 || r.version > kQzpepVersion) {
    env.errors().push(kQzpepBadVersion);
    return kQzpepBadVersion;
  }
  for (int f : order(r.version)) {
    // Mark and version were read ahead of the loop because the version selects the order.
    if (f == 0 || f == 1) continue;
    // Tested against the record as it fills: masks and view mask are zero until their own fields
    // have been read.
    if (!present(f, r.mask[0], r.mask[1], r.view.mask)) continue;
    if (common::MsgCode rc = readField(env, in, r, f, bytes)) return rc;
  }
  return 0;
}

common::MsgCode qzpepget(common::Env& env, qzpcx& cx, std::span<const std::uint8_t> bytes,
                         qzpepgetattrs& a) {
  qzpep r;
  // The whole form is read even for one requested field, so a damaged form fails whatever was
  // asked.
  if (common::MsgCode rc = qzpepdget(env, cx, bytes, r)) return rc;
  if (a.mask & kQzpepGetMark) a.mark = r.mark;
  if (a.mask & kQzpepGetVersion) a.version = r.version;
  if (a.mask & kQzpepGetMasks) a.masks = r.mask;
  if (a.mask & kQzpepGetTotal) a.total = r.total;
  if (a.mask & kQzpepGetKind) a.kind = r.kind;
  if (a.mask & kQzpepGetSource) unitint::giveText(r.source, a.source, true, false);
  if (a.mask & kQzpepGetSourceLength) a.sourceLength = r.source ? r.source->size() : 0;
  if (a.mask & kQzpepGetDebugStub) a.debugStub = r.flags & 1;
  return 0;
}

qzppu* qzpepdecode(common::Env& env, qzpcx& cx, qzpns* ns, std::span<const std::uint8_t> bytes,
                   const qzpepoptions& options, const qzppuattrs* extra) {
  if (bytes.empty()) {
    env.errors().push(kQzpepNoBytes);
    return nullptr;
  }
  DecodeScope scope(cx);
  if (ns && ns != cx.currentNamespace) cx.currentNamespace = ns;
  qzpepoptions o = options;
  if (o[0] == 0) o = {cx.storedFormOptions[0], cx.storedFormOptions[1], 0};
  qzpep r;
  if (qzpepdget(env, cx, bytes, r)) return nullptr;
  // Judged by what is stored, not by the options, so a source the options leave out can still
  // supply the name or be compiled when the image is of no use.
  const bool hasMain = (r.mask[0] & pa::kSource) && r.source;
  std::uint32_t A = r.mask[0], B = r.mask[1];
  // Without bit 0x40000000 only parts both stored and requested survive: stored 0x501 with options
  // 0x101 leaves 0x101. With the bit, all stored parts are taken.
  if (!(o[0] & 0x40000000u)) {
    A &= o[0];
    B &= o[1];
  }
  B |= pb::kNamespace;
  bool imageWanted = (A & pa::kImage) != 0;
  // The image is kept out of the creation masks because it is attached once the unit exists.
  A &= ~pa::kImage;
  A |= kQzppuMore;
  qzpns* target = ns ? ns : cx.currentNamespace;
  // The unit's name: the stored one, else the one its text names.
  std::string name = r.name.value_or("");
  if (name.empty() && hasMain) {
    common::ErrorFrame frame(env.errors());
    name = qzpspname(env, *r.source).value_or("");
  }
  // Texts written in another character set.
  if (r.charset != kQzpepSessionCharset && r.version > 4 && (cx.mode & kQzpcxMode4)) {
    // The strings are converted in place, before any slot borrows them. One failed conversion
    // gives up the whole decode while there is still no unit to destroy.
    for (auto* t : {&r.leading, &r.source, &r.trailing, &r.title, &r.viewTitle, &r.name}) {
      if (!*t) continue;
      if (qzpeptconvert(env, kQzpepSessionCharset, r.charset, **t)) {
        env.errors().push(kQzpepConvertField);
        return nullptr;
      }
    }
    // `name` was copied before the conversion and must be refreshed.
    if (r.name) name = *r.name;
  }
  std::unique_ptr<qzpui> view;
  if ((A & kQzppuMore) && (B & pb::kView) && r.view.mask) {
    qzpuiattrs va = r.view;
    va.third = {0, 0};
    va.mask = r.view.mask & ~kQzpuiThirdPair;
    va.title.text = r.viewTitle ? r.viewTitle->c_str() : nullptr;
    va.title.length = r.viewTitle ? r.viewTitle->size() : 0;
    if (r.viewTitle) va.mask |= kQzpuiTitle | kQzpuiTitleLength;
    view = qzpuicreate(env, va);
    // The creation mask had bits added and removed, so the stored mask is put back; writing the
    // unit again then selects the view fields by it.
    view->fieldMask = r.view.mask;
  }
  bool compileAtEnd = false;
  // Images from forms before version 13 are not used. Such a unit needs its main text, which is
  // taken even if the options left it out, and is compiled later.
  if (imageWanted && (r.mark != kQzpepMark || r.version < 13)) {
    if (!hasMain) {
      env.errors().push(kQzpepNoSource);
      return nullptr;
    }
    imageWanted = false;
    A |= pa::kSource;
    compileAtEnd = true;
  }
  const bool takeBinds = (B & pb::kBindRefs) != 0;
  B &= ~pb::kBindRefs;
  qzppuattrs at;
  // Only these bits pass from the stored masks to the creation; any others are dropped here.
  std::uint32_t wa = A & (pa::kSource | pa::kLeading | pa::kTrailing | pa::kTitle | pa::kClientWord |
                          pa::kDependencyStub);
  std::uint32_t wb = B & (pb::kView | pb::kStoredWords | pb::kNamespace | pb::kDebugStub);
  wa |= pa::kKind;
  at.kind = r.kind;
  if (wa & pa::kSource) setText(at.source, r.source, wa, pa::kSourceLength);
  if (wa & pa::kLeading) setText(at.leading, r.leading, wa, pa::kLeadingLength);
  if (wa & pa::kTrailing) setText(at.trailing, r.trailing, wa, pa::kTrailingLength);
  if (wa & pa::kTitle) setText(at.title, r.title, wa, pa::kTitleLength);
  // Declared outside the block because the name slot points into it until creation is done.
  std::optional<std::string> nameText;
  if (!name.empty()) {
    nameText = name;
    wb |= pb::kExplicitName;
    setText(at.explicitName, nameText, wb, pb::kExplicitNameLength);
  }
  if (wb & pb::kStoredWords) at.storedWords = r.storedWords;
  at.ns = target;
  if (extra && (extra->mask[0] & kQzppuMore)) {
    if (extra->b(pb::kLocation)) {
      wb |= pb::kLocation;
      at.location = extra->location;
    }
    if (extra->b(pb::kLibrary)) {
      wb |= pb::kLibrary;
      at.library = extra->library;
    }
    if (extra->b(pb::kReadOnly)) {
      wb |= pb::kReadOnly;
      at.readOnly = extra->readOnly;
    }
    if (r.flags & 1) {
      wb |= pb::kDebugStub;
      at.debugStub = 1;
    }
  }
  if ((cx.mode & kQzpcxMode40) && cx.canCompile && at.debugStub) return nullptr;
  at.words(wa, wb);
  if (view) {
    at.mask[0] |= kQzppuMore;
    at.mask[1] |= pb::kView;
    at.view.give = std::move(view);
  }
  const std::uint32_t savedKindMask = at.mask[0];
  qzppu* unit = qzppucreate(env, cx, at);
  // Only this one refusal leads to a second try, and only with a main text, since the text must be
  // rewritten to carry the new name: X becomes X$$ in both.
  if (!unit && env.errors().last() == kQzppuBuiltinRefused && hasMain) {
    // The name of a built-in package cannot be taken: the unit is renamed.
    env.errors().pop();
    std::string renamed = name + "$$";
    std::optional<std::string> rewritten;
    if (qzpspaddowner(env, *r.source, std::nullopt, renamed, rewritten) == 0 && rewritten) {
      r.source = std::move(rewritten);
      nameText = renamed;
      // The first mask word is put back to its value before the first creation call, so the second
      // starts from the same selection.
      at.mask[0] = savedKindMask;
      setText(at.source, r.source, at.mask[0], pa::kSourceLength);
      setText(at.explicitName, nameText, at.mask[1], pb::kExplicitNameLength);
      unit = qzppucreate(env, cx, at);
      if (unit) {
        env.errors().push(kQzpepRenamed, {name, renamed});
        qzpcxperrors(env, cx, false);
      }
    }
  }
  if (!unit) {
    if (env.errors().last()) env.errors().push(kQzpepUnit);
    return nullptr;
  }
  // From here on each failure must go through this, or the new unit would remain behind after a
  // null result.
  auto fail = [&]() -> qzppu* {
    common::ErrorFrame frame(env.errors());
    qzppudestroy(env, unit);
    return nullptr;
  };
  cx.unitBeingCompiled = unit;
  if (imageWanted) {
    // The image has to be in the unit before `qzppudcode` is called on it; if it proves unusable
    // it is cleared, so no bad code stays attached.
    unit->image = r.image;
    const bool usable = qzppudcode(env, cx, *unit);
    if (!usable) unit->image.clear();
    if (usable) {
      // Settled as a unit loaded from a library: clashes, specification
      // text, flags and what it uses. Kept clashing units leave it as it is.
      if (qzppulset(env, cx, *unit) == kQzppuFailed) return fail();
    } else if (!hasMain) {
      // A bad image is no image: without a source there is nothing left.
      env.errors().push(kQzpepNoSource);
      return fail();
    } else {
      // With source at hand, a bad image costs only a later compile, not the unit.
      compileAtEnd = true;
    }
  }
  // The references change owner here; the record's own list holds empty pointers afterwards.
  if (takeBinds)
    for (auto& b : r.binds) unit->bindRefs.push_back(std::move(b));
  // Versions 1 to 8 give 1 and version 9 gives 2; from version 10 the field keeps the value it
  // had.
  if (r.version <= 9) unit->olderLanguage = r.version < 9 ? 1 : 2;
  // A unit to compile from its source stays uncompiled until the session
  // compiles it: the engine's compile entry does that when there is one,
  // and opening its library does for one that was saved compiled.
  if (compileAtEnd) unit->setFlag(kQzppuSavedCompiled, true);
  // Sent last, so receivers see a finished unit; a nonzero answer undoes the decode by destroying
  // it.
  if (qzpcxnotify(env, cx, unit, kQzpcxEvDecoded)) return fail();
  return unit;
}

}  // namespace qz
