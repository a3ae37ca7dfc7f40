// The program unit: one Halvec unit (procedure, function, package
// specification or body, object type, anonymous block, Java source or class)
// inside a session. It holds the unit's source in up to three pieces, its
// name and kind, its place in a namespace, the library it came from, the
// messages and dependency lists of its last compile, its edit chain and its
// compiled image. Values are read through qzppuget and changed through
// qzppuset with the presence-mask descriptor qzppuattrs; observers are told
// of every change through the unit event bits below.
//
// Ownership: qzppucreate allocates a unit and registers it in its namespace
// (edit copies hang off their parent instead); the unit lives until
// qzppudestroy, which every owner (namespace teardown, cancel of an edit
// copy, a clash removal) calls. Lists of other units are borrowed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/list.h"
#include "common/location.h"
#include "common/msgcode.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "units/qzppudeps.h"
#include "units/qzpui.h"

namespace common { class Env; }
namespace engine { struct CheckedUnit; }

namespace qz {

class qzpns;
class qzpli;
class qzpmg;
struct qzpbr;
struct qzpdr;

// ---- Kinds (single bits) and kind groups ----------------------------------
enum : std::uint32_t {
  kQzppuUnknown = 0x1,
  kQzppuBlock = 0x2,
  kQzppuPackageSpec = 0x4,
  kQzppuPackageBody = 0x8,
  kQzppuFunctionSpec = 0x10,
  kQzppuFunctionBody = 0x20,
  kQzppuProcedureSpec = 0x40,
  kQzppuProcedureBody = 0x80,
  kQzppuTypeSpec = 0x400,
  kQzppuTypeBody = 0x800,
  kQzppuJavaClass = 0x1000,
  kQzppuJavaSource = 0x2000,
  // Groups.
  kQzppuSpecs = 0x54,
  kQzppuBodies = 0xaa,
  kQzppuPackages = 0x0c,
  kQzppuProcedures = 0xc0,
  kQzppuFunctions = 0x30,
  kQzppuSubprograms = 0xf0,
  kQzppuSubprogramSpecs = 0x50,
  kQzppuSubprogramBodies = 0xa0,
  kQzppuPackagesAndBodies = 0xac,
  kQzppuTypes = 0xc00,
  kQzppuJava = 0x3000,
  kQzppuAnyKind = 0x30fe,
};

// ---- State flags ----------------------------------------------------------
enum : std::uint16_t {
  kQzppuModified = 0x1,
  kQzppuCompiled = 0x2,
  kQzppuImageA = 0x4,
  kQzppuCompiling = 0x8,
  kQzppuApplying = 0x10,
  kQzppuBuiltin = 0x20,
  kQzppuDebugStub = 0x40,
  kQzppuKeep = 0x80,
  kQzppuReadOnly = 0x100,
  kQzppuNameStale = 0x200,
  kQzppuStoredStub = 0x400,
  kQzppuDependencyStub = 0x800,
  kQzppuImageB = 0x1000,
  kQzppuPreDestroyed = 0x2000,
  // Read from a stored form that held its code but is compiled from its
  // source: opening its library compiles it, as it was when saved.
  kQzppuSavedCompiled = 0x4000,
};

// ---- Unit events and the session events that go with them ----------------
enum : std::uint32_t {
  kQzppuEvRead = 0x1,          // before the source is read (editors push edits)
  kQzppuEvSource = 0x2,        // session 0x20
  kQzppuEvResults = 0x4,       // session 0x40
  kQzppuEvOpened = 0x8,        // an edit copy was opened
  kQzppuEvCompileStart = 0x10, // session 0x2000
  kQzppuEvMessage = 0x20,      // session 0x4000
  kQzppuEvCompileEnd = 0x40,
  kQzppuEvInvalid = 0x80,      // session 0x2
  kQzppuEvDestroy = 0x100,     // session 0x10
  kQzppuEvRemoved = 0x200,     // session 0x80
  kQzppuEvReleased = 0x400,    // session 0x100
  kQzppuEvApplied = 0x800,
  kQzppuEvLocation = 0x1000,
  kQzppuEvDropState = 0x2000,  // session 0x800
  kQzppuEvName = 0x8000,       // session 0x1000000
  kQzppuEvKind = 0x10000,      // session 0x2000000
};
enum : std::uint32_t {
  kQzpcxEvNewUnit = 0x1,
  kQzpcxEvInvalid = 0x2,
  kQzpcxEvDestroy = 0x10,
  kQzpcxEvSource = 0x20,
  kQzpcxEvResults = 0x40,
  kQzpcxEvRemoved = 0x80,
  kQzpcxEvReleased = 0x100,
  kQzpcxEvDropState = 0x800,
  kQzpcxEvCompileStart = 0x2000,
  kQzpcxEvMessage = 0x4000,
  kQzpcxEvName = 0x1000000,
  kQzpcxEvKind = 0x2000000,
  kQzpcxEvDecoded = 0x10000000,
};

// A name is at most this many characters.
inline constexpr std::size_t kQzppuNameMax = 30;
inline constexpr std::uint32_t kQzppuStoredWordDefault = 0x40000000;

// Hands a new main text to a splitter, which gives back the leading and
// trailing pieces to use with it.
using qzppusplitter = std::function<common::MsgCode(
    common::Env&, qzppu&, std::string_view main, std::optional<std::string>& leading,
    std::optional<std::string>& trailing)>;

// Name, owner and database link of a server object a stub stands for.
struct qzppuremote {
  std::string name;
  std::string owner;
  std::string link;
  // A stub that passes calls to the stored unit (not one holding its
  // source), with the stored text it was made from.
  bool call = false;
  std::string made;
};

// The program unit record.
class qzppu {
 public:
  qzppu();
  ~qzppu();
  qzppu(const qzppu&) = delete;
  qzppu& operator=(const qzppu&) = delete;

  std::optional<std::string> source;    // main piece
  std::optional<std::string> leading;   // text before the main piece
  std::optional<std::string> trailing;  // text after the main piece
  std::optional<std::string> title;
  std::optional<std::string> generatedName;
  std::vector<std::unique_ptr<qzpmg>> messages;
  std::uint32_t clientWord = 0;
  qzpcx* context = nullptr;
  common::ObserverList observers;
  qzppudeps dependsOn{*this};  // and, kept with it, the units that list this one
  std::unique_ptr<common::List<qzppu>> dependants;  // base units only
  common::List<qzppu> depDependsOn;
  common::List<qzppu> depDependants;
  qzppu* parent = nullptr;    // for an edit copy: the unit it was opened from
  qzppu* openCopy = nullptr;  // the edit copy opened on this unit
  std::vector<std::unique_ptr<qzpbr>> bindRefs;
  std::unique_ptr<qzpui> view;
  common::LocationRef location;
  std::optional<std::string> explicitName;
  std::optional<std::string> specText;
  std::uint32_t kind = kQzppuUnknown;
  std::uint16_t flags = 0;
  // The flattened compiled form, opaque here (the engine makes and checks it).
  std::vector<std::uint8_t> image;
  // The compiler's checked form of the last compile without errors, and
  // the signature of its specification (what dependants were checked
  // against; 0 for units without a specification).
  std::shared_ptr<const engine::CheckedUnit> checked;
  std::uint64_t specSignature = 0;
  std::uint32_t suppressed = 0;
  std::unique_ptr<qzxpr> propertyList;
  qzppusplitter splitter;
  std::uint32_t allowedKinds = kQzppuAnyKind;
  std::optional<qzppuremote> remote;
  qzpns* ns = nullptr;
  qzpli* library = nullptr;
  std::uint32_t wordD = 0;
  std::string nameCache;  // at most 30 characters
  std::array<std::uint32_t, 2> storedWords{kQzppuStoredWordDefault, kQzppuStoredWordDefault};
  // Set while an execution uses the unit: destroy refuses then.
  int runs = 0;
  // Read from a stored form of an older language version: 1 (before the
  // form's version 9) or 2 (version 9); 0 for current text.
  std::uint8_t olderLanguage = 0;
  // The unit of a block typed to run once: it goes when the run ends, and
  // lists of the session's units leave it out.
  bool transient = false;

  bool is(std::uint16_t f) const { return (flags & f) != 0; }
  void setFlag(std::uint16_t f, bool on) {
    flags = static_cast<std::uint16_t>(on ? (flags | f) : (flags & ~f));
  }
};

// ---- Descriptor -----------------------------------------------------------
inline constexpr std::uint32_t kQzppuMore = 0x80000000;
namespace pa {  // word A
enum : std::uint32_t {
  kSource = 0x1, kSourceLength = 0x2, kEditDepth = 0x4, kDependencyStub = 0x8,
  kImage = 0x10,  // stored form only: the compiled image
  kMessages = 0x20, kClientWord = 0x40, kContext = 0x80, kLeading = 0x100,
  kLeadingLength = 0x200, kTrailing = 0x400, kTrailingLength = 0x800, kTitle = 0x1000,
  kTitleLength = 0x2000, kName = 0x4000, kNameLength = 0x8000, kKind = 0x10000,
  kLine = 0x20000, kLineLength = 0x40000, kObservers = 0x80000, kModified = 0x100000,
  kCompiled = 0x200000, kDependsOn = 0x400000, kDependants = 0x800000,
  kNoClashes = 0x1000000, kParent = 0x2000000, kOpenCopy = 0x4000000,
  kSuppressed = 0x8000000, kImagePartA = 0x10000000, kImagePartB = 0x20000000,
};
}
namespace pb {  // word B
enum : std::uint32_t {
  kKindWord = 0x1, kBindRefs = 0x2, kView = 0x4, kLocation = 0x8, kCompiledUnit = 0x10,
  kExplicitName = 0x20, kExplicitNameLength = 0x40, kPropertyList = 0x80, kSplitter = 0x100,
  kBuiltin = 0x200, kDebugStub = 0x400, kKeep = 0x800, kNone = 0x1000, kStoredStub = 0x2000,
  kCompanion = 0x4000, kStandardExtension = 0x8000, kDependencyDescriptors = 0x10000,
  kReadOnly = 0x80000, kAllowedKinds = 0x100000, kLabel = 0x200000, kLabelLength = 0x400000,
  kNamespace = 0x800000, kWordD = 0x1000000, kLibrary = 0x2000000, kStoredWords = 0x4000000,
  kFullName = 0x8000000, kFullNameLength = 0x10000000, kDepDependsOn = 0x40000000,
};
}
namespace pc {  // word C
enum : std::uint32_t { kDepDependants = 0x1, kRemote = 0x2 };
}

// The unit descriptor: three mask words, then the value slots in their fixed
// order. Text slots follow the session's text rule (qzpcxtext).
struct qzppuattrs {
  std::array<std::uint32_t, 3> mask{};
  qzpcxtext source;                               // A 0x1, 0x2
  std::uint32_t lineNumber = 0;                   // for A 0x20000
  qzpcxtext line;                                 // A 0x20000, 0x40000
  qzpcxtext leading;                              // A 0x100, 0x200
  qzpcxtext trailing;                             // A 0x400, 0x800
  qzpcxtext title;                                // A 0x1000, 0x2000
  std::uint32_t editDepth = 0;                    // A 0x4
  qzpcxtext name;                                 // A 0x4000, 0x8000
  const std::vector<std::unique_ptr<qzpmg>>* messages = nullptr;  // A 0x20
  std::uint32_t clientWord = 0;                   // A 0x40
  qzpcx* context = nullptr;                       // A 0x80
  std::uint32_t kind = 0;                         // A 0x10000
  common::ObserverList* observers = nullptr;      // A 0x80000
  int modified = 0;                               // A 0x100000
  int compiled = 0;                               // A 0x200000
  qzppudeps* dependsOn = nullptr;                 // A 0x400000
  common::List<qzppu>* dependants = nullptr;      // A 0x800000
  common::List<qzppu>* depDependsOn = nullptr;    // B 0x40000000
  common::List<qzppu>* depDependants = nullptr;   // C 0x1
  int noClashes = 0;                              // A 0x1000000
  qzppu* parent = nullptr;                        // A 0x2000000
  qzppu* openCopy = nullptr;                      // A 0x4000000
  std::string_view kindWord;                      // B 0x1
  std::vector<std::unique_ptr<qzpbr>>* bindRefs = nullptr;  // B 0x2
  // B 0x4: a get shows the record; a set or create hands `give` over.
  struct {
    qzpui* record = nullptr;
    std::unique_ptr<qzpui> give;
  } view;
  common::LocationRef location;                   // B 0x8
  int compiledUnit = 0;                           // B 0x10
  qzpcxtext explicitName;                         // B 0x20, 0x40
  std::uint32_t suppressed = 0;                   // A 0x8000000
  qzxpr* propertyList = nullptr;                  // B 0x80
  qzppusplitter splitter;                         // B 0x100
  int builtin = 0;                                // B 0x200
  int debugStub = 0;                              // B 0x400
  int storedStub = 0;                             // B 0x2000
  int dependencyStub = 0;                         // A 0x8
  int keep = 0;                                   // B 0x800
  qzppu* companion = nullptr;                     // B 0x4000
  int standardExtension = 0;                      // B 0x8000
  qzpcxtext label;                                // B 0x200000, 0x400000
  qzpns* ns = nullptr;                            // B 0x800000
  std::uint32_t wordD = 0;                        // B 0x1000000
  qzpli* library = nullptr;                       // B 0x2000000
  std::array<std::uint32_t, 2> storedWords{};     // B 0x4000000
  std::uint32_t reserved = 0;
  qzpcxtext fullName;                             // B 0x8000000, 0x10000000
  int readOnly = 0;                               // B 0x80000
  std::uint32_t allowedKinds = 0;                 // B 0x100000
  const qzppuremote* remote = nullptr;            // C 0x2
  bool transient = false;                         // create only: see qzppu
  // B 0x10000 (get): the objects the unit was compiled against, made anew.
  std::shared_ptr<std::vector<qzpdr>> dependencyDescriptors;

  bool a(std::uint32_t bits) const { return (mask[0] & bits) != 0; }
  bool b(std::uint32_t bits) const { return (mask[0] & kQzppuMore) && (mask[1] & bits); }
  bool c(std::uint32_t bits) const {
    return (mask[0] & kQzppuMore) && (mask[1] & kQzppuMore) && (mask[2] & bits);
  }
  // Sets the three mask words so that word B and word C are read.
  void words(std::uint32_t wa, std::uint32_t wb = 0, std::uint32_t wc = 0) {
    mask = {wa | ((wb || wc) ? kQzppuMore : 0u), wb | (wc ? kQzppuMore : 0u), wc};
  }
};

// ---- Record, properties, notification --------------------------------------
// Results of set and source set: 0 done, 2 failed (error pushed), 3
// cancelled by the user at a clash question.
inline constexpr int kQzppuDone = 0;
inline constexpr int kQzppuFailed = 2;
inline constexpr int kQzppuCancelled = 3;

qzppu* qzppucreate(common::Env& env, qzpcx& cx, qzppuattrs& attrs);
// qzppucreate with a source text and the explicit name it goes by; a
// transient unit (the code of a debug action) is left out of the lists of
// the session's own units.
qzppu* qzppucreatenamed(common::Env& env, qzpcx& cx, std::string_view source, std::string_view name,
                        bool transient = false);
common::MsgCode qzppudestroy(common::Env& env, qzppu* unit);
// The session goes: the units' links to one another (dependency-stub links
// and the dependants lists handed out) and every resolution record are
// dropped at once, so that the units, destroyed one by one afterwards, need
// not each be looked for across the session.
void qzpputeardown(qzpcx& cx);
common::MsgCode qzppupredestroy(common::Env& env, qzppu& unit);
common::MsgCode qzppuget(common::Env& env, qzppu* unit, qzppuattrs& attrs);
int qzppuset(common::Env& env, qzppu& unit, qzppuattrs& attrs);
int qzppusset(common::Env& env, qzpcx& cx, qzppu& unit, const qzppuattrs& attrs, int modified);
// The whole source: leading + main + trailing (absent pieces skipped).
std::optional<std::string> qzppugsource(common::Env& env, const qzppu& unit);
// Line breaks and the characters after the last one.
void qzpputextsize(common::Env& env, std::optional<std::string_view> text, std::uint32_t& lines,
                   std::uint32_t& column);
common::MsgCode qzppunotify(common::Env& env, qzppu& unit, std::uint32_t unitEvent,
                            std::uint32_t contextEvent);
// Invalidation: compile results dropped, dependants invalidated with cascade.
common::MsgCode qzppuinvalidate(common::Env& env, qzppu& unit, bool cascade, bool notify);
// 1 when the unit (or, for an unmodified edit copy, its parent) holds a
// compiled form: an image or the compiler's checked form.
int qzppucompiledunit(const qzppu& unit);
// Whether the unit was read back from its compiled image alone: it has an
// image and no source (it runs, but cannot be compiled or edited).
bool qzppuimageonly(const qzppu& unit);

// ---- Names, kinds and clashes -----------------------------------------------
std::string_view qzpputname(common::Env& env, qzpcx& cx, std::uint32_t kind);
// A unit of the developer's own, as lists of the session's units show them:
// not an edit copy, a typed block's unit, a built-in unit, a stub or a unit
// being destroyed.
inline bool qzppulisted(const qzppu& u) {
  return !u.parent && !u.transient &&
         !u.is(kQzppuBuiltin | kQzppuDebugStub | kQzppuStoredStub | kQzppuDependencyStub | kQzppuPreDestroyed);
}
std::optional<std::string> qzppugname(common::Env& env, qzpcx& cx, qzppu& unit);
std::optional<std::string> qzppuuniquepuname(common::Env& env, qzpcx& cx);
std::string qzppugkgn(common::Env& env, const qzpns* ns, std::string_view unitName,
                      std::optional<std::string_view> prefix);
std::string_view qzppupkgn(std::string_view engineName);
std::optional<std::string_view> qzppugowner(const qzppu& unit);
common::MsgCode qzppugfullname(common::Env& env, qzppu& unit, std::string& out);
common::MsgCode qzpputvalidate(common::Env& env, qzpcx& cx, qzppu& unit);
// True when a unit of kind k clashes with one of kind v (read from k's side).
bool qzppukindsclash(std::uint32_t k, std::uint32_t v);
common::MsgCode qzppugclashes(common::Env& env, qzpcx& cx, qzppu& unit,
                              std::optional<std::string_view> name, std::uint32_t kind, qzpns* ns,
                              int& found, std::vector<qzppu*>* list);
common::MsgCode qzppurmclashes(common::Env& env, qzpcx& cx, std::span<qzppu* const> clashing,
                               qzpns* ns, std::string_view name, bool confirm, int& cancelled);
// The next generated name "PU_nnn" not held by a live unit of the session;
// none (qzppu 24 pushed) when every id is taken.
std::optional<std::string> qzppugenname(common::Env& env, qzpcx& cx);

// ---- Edit copies --------------------------------------------------------------
qzppu* qzppuopen(common::Env& env, qzppu& unit);
int qzppuaccept(common::Env& env, qzppu& copy);
int qzppuapply(common::Env& env, qzppu& copy);
common::MsgCode qzppucancel(common::Env& env, qzppu& copy);
common::MsgCode qzppurevert(common::Env& env, qzppu& copy);
int qzppumaccept(common::Env& env, qzppu& unit, std::uint32_t depth);
common::MsgCode qzppumcancel(common::Env& env, qzppu& unit, std::uint32_t depth);
common::MsgCode qzppummodified(common::Env& env, qzppu& unit, std::uint32_t depth, int& flag);
qzppu* qzppuzero(qzppu* unit);
qzppu* qzppulast(qzppu* unit);
common::MsgCode qzppuc2copy(common::Env& env, qzppu& target, qzppu& source, bool notify);
common::MsgCode qzppucnotify(common::Env& env, void* copy, std::uint32_t bits, void* sender,
                             void* data2);

// ---- Message codes -----------------------------------------------------------
inline constexpr common::MsgCode kQzppuLine = common::msgcode("qzppu", 3);
inline constexpr common::MsgCode kQzppuNoName = common::msgcode("qzppu", 4);
inline constexpr common::MsgCode kQzppuEditCopy = common::msgcode("qzppu", 5);
inline constexpr common::MsgCode kQzppuCopyOpen = common::msgcode("qzppu", 6);
inline constexpr common::MsgCode kQzppuBuiltinNoName = common::msgcode("qzppu", 11);
inline constexpr common::MsgCode kQzppuNotBuiltin = common::msgcode("qzppu", 12);
inline constexpr common::MsgCode kQzppuBuiltinRefused = common::msgcode("qzppu", 14);
inline constexpr common::MsgCode kQzppuReadOnlyUnit = common::msgcode("qzppu", 16);
inline constexpr common::MsgCode kQzppuKindRefused = common::msgcode("qzppu", 17);
inline constexpr common::MsgCode kQzppuBuiltinPlace = common::msgcode("qzppu", 19);
inline constexpr common::MsgCode kQzppuRunning = common::msgcode("qzppu", 7);
inline constexpr common::MsgCode kQzppuNamesExhausted = common::msgcode("qzppu", 24);
inline constexpr common::MsgCode kQzppuNull = common::msgcode("qzppu", 25);
// A compile without a database of a unit that needs one (the text names
// what could not be described); kept as the compiler message of that number.
inline constexpr common::MsgCode kQzppuNotConnected = common::msgcode("qzppu", 28);
inline constexpr int kQzppuNotConnectedMessage = 417;
// Questions (class c).
inline constexpr common::MsgCode kQzppuAskApply = common::msgcode("qzppu", 2);
inline constexpr common::MsgCode kQzppuAskRemove = common::msgcode("qzppu", 3);
inline constexpr common::MsgCode kQzppuAskHide = common::msgcode("qzppu", 7);

}  // namespace qz
