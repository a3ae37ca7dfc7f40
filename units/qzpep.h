// The stored unit form: the byte form of a program unit, as a library item
// and as clipboard data. Big-endian, no padding; versions 1 to 13 are read,
// version 13 is written. Layout (version 13), each field present or not by
// the mask words it carries:
//   0 mark 0x31 | 1 version | 2 kind | 3 mask A | 4 mask B | 5 total length
//   (u32 each) | 6 character-set id (u16) | 24 name | 7 leading piece |
//   8 main piece | 9 trailing piece | 10 title (texts: u32 length + bytes) |
//   11 compiled image (u32 length + bytes) | 12..20 view record |
//   21 bind references (u32 count + pairs) | 23 flags | 25, 26 stored words |
//   28 reserved | 27 mask C
// Every length is checked against the bytes given: a form that claims more
// than it holds is refused, never read past its end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "units/qzpbr.h"
#include "units/qzppu.h"
#include "units/qzpui.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpns;

inline constexpr std::uint32_t kQzpepMark = 0x31;
inline constexpr std::uint32_t kQzpepVersion = 13;
// Character-set ids written in field 6.
enum : std::uint16_t {
  kQzpepAscii = 1, kQzpepLatin1 = 31, kQzpepWindows1252 = 178, kQzpepUtf8 = 871,
};
// The session's character set: every session text is UTF-8.
inline constexpr std::uint16_t kQzpepSessionCharset = kQzpepUtf8;
// The character-set name of an id, empty when unknown.
std::string_view qzpepcharsetname(std::uint16_t id);

// Store options: two words (a third is accepted and ignored); a first word
// of 0 takes the session's stored-form options.
using qzpepoptions = std::array<std::uint32_t, 3>;

// The working record between a unit and its bytes.
struct qzpep {
  std::uint32_t mark = 0;        // 0
  std::uint32_t version = 0;     // 1
  std::uint32_t kind = 0;        // 2
  std::array<std::uint32_t, 3> mask{};  // 3, 4, 27
  std::uint32_t total = 0;       // 5
  std::uint16_t charset = 0;     // 6
  std::optional<std::string> leading, source, trailing, title;  // 7..10
  std::vector<std::uint8_t> image;  // 11
  qzpuiattrs view;                  // 12 (view.mask) .. 20
  std::optional<std::string> viewTitle;  // 13
  std::vector<std::unique_ptr<qzpbr>> binds;  // 21 or 22
  std::uint32_t flags = 0;       // 23
  std::optional<std::string> name;  // 24
  std::array<std::uint32_t, 2> storedWords{};  // 25, 26
  std::uint32_t reserved = 0;    // 28
};

// The compiled image inside a form is handed to this hook, which checks it
// and makes it the unit's compiled form; false (or no hook) means the image
// is not usable and the unit goes on without it.
using qzpepinflate = std::function<bool(common::Env&, qzpcx&, qzppu&, std::string_view engineName,
                                        std::span<const std::uint8_t> image)>;
void qzpepsetinflate(qzpepinflate hook);
const qzpepinflate& qzpepgetinflate();
// The units (name and kind) whose code an image was made against; none
// for bytes that are not an image, or with no hook.
struct qzpepuse {
  std::string name;
  std::uint32_t kind = 0;
};
using qzpepimageuses = std::function<std::vector<qzpepuse>(std::span<const std::uint8_t> image)>;
void qzpepsetimageuses(qzpepimageuses hook);
const qzpepimageuses& qzpepgetimageuses();
// A unit written without its source is written with the compiled image
// this hook makes (with part A, the debugger's tables, when `partA`); an
// empty answer means none, an absent one a failure (error pushed). The
// image of a unit that keeps its source is not written: the unit is
// compiled from its source when it is read back.
using qzpepimagemaker = std::function<std::optional<std::vector<std::uint8_t>>(common::Env&, qzppu&, bool partA)>;
void qzpepsetimagemaker(qzpepimagemaker hook);
const qzpepimagemaker& qzpepgetimagemaker();
// Whether the unit could be read back from a compiled image alone: a
// compiled procedure, function, package, object type or body of one, or a
// unit read back that way.
bool qzpepimagecapable(const qzppu& unit);

// Writes the unit's form. Into a new buffer:
std::optional<std::vector<std::uint8_t>> qzpepencode(common::Env& env, qzppu& unit,
                                                     const qzpepoptions& options);
// Into the caller's buffer; size receives the form's total length in every
// case; a buffer that is too small fails with qzpep 4.
common::MsgCode qzpepencode(common::Env& env, qzppu& unit, std::span<std::uint8_t> buffer,
                            std::size_t& size, const qzpepoptions& options);
// Encoding for a library save: when the form cannot be written, it is
// tried again without part A of the compiled image and then without the
// image (each after the user agrees, unless noConfirm); else qzpep 11.
// Leaving out the source of a unit that cannot be read back from a
// compiled image (qzpepimagecapable) is refused (qzpep 17).
std::optional<std::vector<std::uint8_t>> qzpepsencode(common::Env& env, qzppu& unit,
                                                      const qzpepoptions& options, bool noConfirm);
// The total length the unit's form would have, or 0.
std::size_t qzpepsize(common::Env& env, qzppu& unit, const qzpepoptions& options);

// Reads the bytes into a record.
common::MsgCode qzpepdget(common::Env& env, qzpcx& cx, std::span<const std::uint8_t> bytes,
                          qzpep& record);
// Makes a program unit from the bytes in the namespace (the current one when
// null). `extra`, when it has bit 31 in word A, gives the location, the
// library and the read-only flag of the new unit.
qzppu* qzpepdecode(common::Env& env, qzpcx& cx, qzpns* ns, std::span<const std::uint8_t> bytes,
                   const qzpepoptions& options, const qzppuattrs* extra = nullptr);

// Fields read without making a unit.
enum : std::uint32_t {
  kQzpepGetMark = 0x1, kQzpepGetVersion = 0x2, kQzpepGetMasks = 0x4, kQzpepGetTotal = 0x8,
  kQzpepGetKind = 0x10, kQzpepGetSource = 0x20, kQzpepGetSourceLength = 0x40,
  kQzpepGetDebugStub = 0x80,
};
struct qzpepgetattrs {
  std::uint32_t mask = 0;
  std::uint32_t mark = 0;
  std::uint32_t version = 0;
  std::array<std::uint32_t, 3> masks{};
  std::uint32_t total = 0;
  std::uint32_t kind = 0;
  qzpcxtext source;
  std::size_t sourceLength = 0;
  int debugStub = 0;
};
common::MsgCode qzpepget(common::Env& env, qzpcx& cx, std::span<const std::uint8_t> bytes,
                         qzpepgetattrs& attrs);

// Converts a text between two character sets (ids of field 6).
common::MsgCode qzpeptconvert(common::Env& env, std::uint16_t target, std::uint16_t source,
                              std::string& text);

inline constexpr common::MsgCode kQzpepNoBytes = common::msgcode("qzpep", 1);
inline constexpr common::MsgCode kQzpepUnit = common::msgcode("qzpep", 2);
inline constexpr common::MsgCode kQzpepBindAppend = common::msgcode("qzpep", 3);
inline constexpr common::MsgCode kQzpepSmall = common::msgcode("qzpep", 4);
inline constexpr common::MsgCode kQzpepNoSource = common::msgcode("qzpep", 5);
inline constexpr common::MsgCode kQzpepBadVersion = common::msgcode("qzpep", 6);
inline constexpr common::MsgCode kQzpepConvertField = common::msgcode("qzpep", 8);
inline constexpr common::MsgCode kQzpepConvertLost = common::msgcode("qzpep", 9);
inline constexpr common::MsgCode kQzpepConvert = common::msgcode("qzpep", 10);
inline constexpr common::MsgCode kQzpepNotStored = common::msgcode("qzpep", 11);
inline constexpr common::MsgCode kQzpepWidth = common::msgcode("qzpep", 12);
inline constexpr common::MsgCode kQzpepField = common::msgcode("qzpep", 13);
inline constexpr common::MsgCode kQzpepRenamed = common::msgcode("qzpep", 14);
// The form is cut short, or a length in it runs past its end.
inline constexpr common::MsgCode kQzpepTruncated = common::msgcode("qzpep", 15);
// A name in the form is longer than a unit name may be.
inline constexpr common::MsgCode kQzpepLongName = common::msgcode("qzpep", 16);
// Left without its source, a unit that cannot be read back from an image.
inline constexpr common::MsgCode kQzpepNoImage = common::msgcode("qzpep", 17);

}  // namespace qz
