// The session context: one language session. It owns the session's lists,
// its connection block, its interpreter, its named-session membership and
// the records of every subsystem, and is the hub through which they find
// each other. Most values are read and written through one pair of
// operations, qzpcxget and qzpcxset, that take the presence-mask descriptor
// qzpcxattrs; creation (qzpcxcreate.cpp) takes the same descriptor.
//
// One C++ object stands for both the handle and the record: the engine block
// that the engine keeps for the session is the engine's own business (see
// qzpcxengine.h), and every caller reaches the record through the handle.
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

#include "common/hash.h"
#include "common/list.h"
#include "common/location.h"
#include "common/msgcode.h"
#include "common/observers.h"

namespace common { class Env; }
namespace db { class Session; }
namespace engine::vm { class HostValues; }

namespace builtin { class PackageSession; }

namespace qz {

class qzprf;
class qzpsu;
class qzpcx;
class qzxpr;
class qzpcl;
class qzpoc;
struct qzpochost;
struct qzpocenv;
struct qzpocerr;
struct qzphdentry;
class qzpcxengine;
class qzhvsinstance;  // the engine instance (foundation/qzhvs.h)
// Records of the subsystems built above the foundation; the session only
// holds them and hands them to their own modules.
class qzppu;   // program unit
class qzpns;   // namespace
class qzpal;   // attached library
class qzpol;   // open library
class qzpbv;   // host variable
class qzpks;   // engine session of a namespace
class qzpxc;   // execution context
class qzaac;   // debug action
class qzpse;   // server-side debug session
class qzacx;   // debug-action context
class qzpms;   // machine state
class qzbcx;   // remote-debugger link
class qziin;   // interpreter
class qzpjv;   // Java state
class qzpdb;   // database node
struct qzpso;   // stored program unit
class qzpfg;   // foreign library
struct qzpbuattr;  // attribute record of a built-in package image
struct qzpburow;   // row of the built-in package registry
struct qzpcdrow;   // row of the ICD registry
struct qzpsd;      // engine service vector
struct qzpcbattrs; // descriptor of the engine callback vector
struct qzpcb;      // engine callback vector

// What the session's interpreter offers the foundation: showing one text
// (and copying it to its log). The interpreter implements this.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual common::MsgCode message(common::Env& env, std::string_view text) = 0;
};

// The kernel's error stack, as the engine offers it to the session.
class KernelErrors {
 public:
  virtual ~KernelErrors() = default;
  // Code of the error at that depth (1 = newest), 0 when there is none.
  virtual std::uint32_t code(int depth) = 0;
  // The message text of the whole kernel error stack.
  virtual std::string text() = 0;
  virtual void clear() = 0;
};

// Hooks a user interface or host installs. Each carries its own data (the
// closure); the descriptor's data words are kept and handed back as well.
using MessageHook = std::function<common::MsgCode(common::Env&, qzpcx&, std::string_view)>;
using ConfirmHook = std::function<common::MsgCode(common::Env&, qzpcx&, common::MsgCode code,
                                                  std::span<const std::string_view> args,
                                                  int& answer)>;
using ErrorPrintHook = std::function<void(common::Env&, qzpcx&, bool clear)>;
// Opens (flag 1) or ends (flag 0) the second connection for the session.
using ConnectCallback =
    std::function<common::MsgCode(common::Env&, qzpcx&, db::Session*& service, int flag)>;
using SessionHook = std::function<common::MsgCode(common::Env&, qzpcx&)>;
using ConversionHook = std::function<common::MsgCode(common::Env&, qzpcx&, qzppu* unit)>;
using TraceHook = std::function<void(common::Env&, qzpcx&, int event, qzpxc* run)>;
// Supplies the version-2 name of a name that the older language version
// wrote differently (a conversion item of kind `kind`): 0 with a
// replacement, or with none when it has no new name; non-zero on failure.
using NameChangeHook =
    std::function<int(common::Env&, void* engineArg, std::uintptr_t hostWord, std::uint32_t kind,
                      std::string_view name, std::optional<std::string>& replacement)>;

// Mode-flag word.
enum : std::uint32_t {
  kQzpcxToolSession = 0x1,
  kQzpcxMode4 = 0x4,
  kQzpcxRunsRefused = 0x8,
  kQzpcxClashCheck = 0x10,
  kQzpcxRestricted = 0x20,
  kQzpcxMode40 = 0x40,
  kQzpcxMode80 = 0x80,
  kQzpcxMode100 = 0x100,
  kQzpcxRunHoldsConnection = 0x200,
  kQzpcxPrivileged2 = 0x400,
  kQzpcxPrivileged4 = 0x800,
  kQzpcxOwnsSessionList = 0x1000,
  kQzpcxActiveSession = 0x2000,
  kQzpcxSharedInterpreter = 0x4000,
  kQzpcxCallInterface = 0x8000,
  kQzpcxEngineRun = 0x10000,
  kQzpcxTornDown = 0x40000,
  kQzpcxLogOpened = 0x80000,
  kQzpcxFeatures = 0x7F800000,
  kQzpcxFeatureAttachFiles = 0x800000,
  kQzpcxFeatureCompile = 0x1000000,
  kQzpcxFeatureDecoding = 0x2000000,
  kQzpcxFeatureInvalidate = 0x4000000,
  kQzpcxFeatureDependencies = 0x8000000,
  kQzpcxFeaturePurge = 0x10000000,
  kQzpcxFeatureStubCheck = 0x20000000,
  kQzpcxFeatureDebugLink = 0x40000000,
};

// Descriptor mask bits. kQzpcxMore in a mask word announces the next word.
inline constexpr std::uint32_t kQzpcxMore = 0x80000000;
namespace w1 {
enum : std::uint32_t {
  kClientWord = 0x1, kServiceVector = 0x2, kBuiltins = 0x4, kEngineBlockWord = 0x8,
  kAllUnits = 0x10, kUnitBeingCompiled = 0x20, kRunList = 0x40, kRunning = 0x80,
  kEngineVersion = 0x100, kEngineVersionLength = 0x200, kCurrentHost = 0x400,
  kDebugActions = 0x800, kInterpreter = 0x1000, kObservers = 0x2000, kAllAttached = 0x4000,
  kSearchPath = 0x8000, kCallbackVector = 0x10000, kHostVariables = 0x20000,
  kConfirmHook = 0x40000, kConfirmData = 0x80000, kStoredFormOptions = 0x100000,
  kSuppressed = 0x200000, kJavaVmOption = 0x400000, kPropertyList = 0x800000,
  kErrorPrintHook = 0x1000000, kMessageHook = 0x2000000, kToolSession = 0x4000000,
  kLanguageName = 0x8000000, kLanguageNameLength = 0x10000000, kMode4 = 0x20000000,
  kRunsRefused = 0x40000000,
};
}
namespace w2 {
enum : std::uint32_t {
  kProfiler = 0x1, kCurrentNamespace = 0x2, kNamespaces = 0x4, kRootNamespace = 0x8,
  kForeignLibraries = 0x10, kAllOpen = 0x20, kMachineState = 0x40, kCurrentUnit = 0x80,
  kDatabaseNode = 0x100, kClashCheck = 0x200, kSearchPathText = 0x400, kFullMode = 0x800,
  kMode40Clear = 0x1000, kNonNative = 0x2000, kHostWords = 0x4000,
  kCurrentStoredObject = 0x8000, kMode80 = 0x10000, kKernelSessions = 0x20000,
  kUserName = 0x40000, kUserNameLength = 0x80000, kConnectString = 0x100000,
  kConnectStringLength = 0x200000, kConnectCallback = 0x400000, kTriggerRuns = 0x800000,
  kMode100 = 0x1000000, kFeatures = 0x2000000, kEngineWord = 0x4000000,
  kOwnersNamespace = 0x8000000, kServerDebugSessions = 0x10000000, kSecondHost = 0x20000000,
  kParent = 0x40000000,
};
}
namespace w3 {
enum : std::uint32_t {
  kSessionName = 0x1, kSessionNameLength = 0x2, kOwnsSessionList = 0x4, kActive = 0x8,
  kSharedInterpreter = 0x10, kSessionList = 0x20, kQzptiName = 0x40, kActiveSession = 0x80,
  kDefaultSession = 0x100, kCallInterface = 0x200, kDbkEnv = 0x400, kDbkErr = 0x800,
  kService = 0x1000, kSecondService = 0x2000, kUiText1 = 0x4000, kUiText1Length = 0x8000,
  kUiText2 = 0x10000, kUiText2Length = 0x20000, kJavaPresent = 0x40000, kTornDown = 0x80000,
  kRemoteDebugger = 0x100000, kDebugAttachHook = 0x200000, kConversionHook = 0x400000,
  kLibraryVersion = 0x800000, kConnectionOption = 0x1000000, kJavaPipeName = 0x2000000,
  kJavaVmHook = 0x8000000, kTraceHook = 0x10000000, kJavaField = 0x20000000,
};
}

// A text property (two bits, two slots). Get: the text bit alone gives a new
// copy in `copy` and its length; text bit and companion copy into `buffer`
// and leave the length placed in `length`; the companion alone gives the
// length. Set and create: `text` ends at its NUL, or with the companion bit
// has `length` bytes; a null text removes the property.
struct qzpcxtext {
  const char* text = nullptr;
  std::span<char> buffer;
  std::size_t length = 0;
  std::optional<std::string> copy;
};

// The text-pair rules every record's descriptor shares. Get: the text bit
// alone gives a copy, with the companion a copy into the caller's buffer, the
// companion alone the length. Set: NUL-terminated without the companion,
// counted with it; a null text removes the property.
void qzpcxgivetext(const std::optional<std::string>& text, qzpcxtext& slot, bool textBit,
                   bool companion);
void qzpcxtaketext(std::optional<std::string>& field, const qzpcxtext& slot, bool companion);

// The session context descriptor: three mask words, then the value slots in
// their fixed order (the word numbers of the property table are noted).
struct qzpcxattrs {
  std::array<std::uint32_t, 3> mask{};
  void* clientWord = nullptr;                          //  3  1:0x1
  qzpcbattrs* callbackVector = nullptr;                //  4  1:0x10000
  qzpsd* serviceVector = nullptr;                      //  5  1:0x2 (the session takes it over)
  const qzpbuattr* builtins = nullptr;                 //  6  1:0x4
  std::size_t builtinCount = 0;                        //  7
  std::uint32_t engineBlockWord = 0;                   //  8  1:0x8
  common::List<qzppu>* allUnits = nullptr;             //  9  1:0x10
  qzppu* unitBeingCompiled = nullptr;                  // 10  1:0x20
  common::List<qzpxc>* runList = nullptr;              // 11  1:0x40
  qzpxc* running = nullptr;                            // 12  1:0x80
  qzpcxtext engineVersion;                             // 13,14  1:0x100,0x200
  qzpochost* currentHost = nullptr;                    // 15  1:0x400
  qzacx* debugActions = nullptr;                       // 16  1:0x800
  qziin* interpreter = nullptr;                        // 17  1:0x1000
  common::ObserverList* observers = nullptr;           // 18  1:0x2000
  common::List<qzpal>* allAttached = nullptr;          // 19  1:0x4000
  common::List<qzpol>* allOpen = nullptr;              // 20  2:0x20
  common::SearchPath* searchPath = nullptr;            // 21  1:0x8000
  common::List<qzpbv>* hostVariables = nullptr;        // 22  1:0x20000
  common::HashTable<void>* profilerTimers = nullptr;   // 23  2:0x1
  std::uintptr_t profilerWord = 0;                     // 24
  ConfirmHook confirmHook;                             // 25  1:0x40000
  void* confirmData = nullptr;                         // 26  1:0x80000
  std::array<std::uint32_t, 3> storedFormOptions{};    // 27-29  1:0x100000
  std::vector<std::unique_ptr<qzpsu>>* suppressed = nullptr;  // 30  1:0x200000
  qzxpr* propertyList = nullptr;                       // 31  1:0x800000
  ErrorPrintHook errorPrintHook;                       // 32  1:0x1000000
  void* errorPrintData = nullptr;                      // 33
  MessageHook messageHook;                             // 34  1:0x2000000
  void* messageData = nullptr;                         // 35
  int toolSession = 0;                                 // 36  1:0x4000000
  qzpcxtext languageName;                              // 37,38  1:0x8000000,0x10000000
  int mode4 = 0;                                       // 39  1:0x20000000
  int runsRefused = 0;                                 // 40  1:0x40000000
  qzpns* currentNamespace = nullptr;                   // 41  2:0x2
  qzpns* rootNamespace = nullptr;                      // 42  2:0x8
  common::List<qzpns>* namespaces = nullptr;           // 43  2:0x4
  common::List<qzpfg>* foreignLibraries = nullptr;     // 44  2:0x10
  qzpms* machineState = nullptr;                       // 45  2:0x40
  qzppu* currentUnit = nullptr;                        // 46  2:0x80
  qzpdb* databaseNode = nullptr;                       // 47  2:0x100
  int clashCheck = 0;                                  // 48  2:0x200
  std::uint32_t nonNative = 0;                         // 49  2:0x2000
  std::array<std::uintptr_t, 2> hostWords{};           // 50,51  2:0x4000
  qzpso* currentStoredObject = nullptr;                // 52  2:0x8000
  const char* searchPathText = nullptr;                // 53  2:0x400
  int fullMode = 0;                                    // 54  2:0x800
  int mode40Clear = 0;                                 // 55  2:0x1000
  int mode80 = 0;                                      // 56  2:0x10000
  common::List<qzpks>* kernelSessions = nullptr;       // 57  2:0x20000
  qzpcxtext userName;                                  // 58,59  2:0x40000,0x80000
  qzpcxtext connectString;                             // 60,61  2:0x100000,0x200000
  ConnectCallback connectCallback;                     // 62  2:0x400000
  void* connectData = nullptr;                         // 63
  common::List<qzpxc>* triggerRuns = nullptr;          // 64  2:0x800000
  int mode100 = 0;                                     // 65  2:0x1000000
  std::uint32_t features = 0;                          // 66  2:0x2000000
  std::uint32_t engineWord = 0;                        // 67  2:0x4000000
  qzpns* ownersNamespace = nullptr;                    // 68  2:0x8000000
  common::List<qzpse>* serverDebugSessions = nullptr;  // 69  2:0x10000000
  qzpochost* secondHost = nullptr;                     // 70  2:0x20000000
  qzpcx* parent = nullptr;                             // 71  2:0x40000000
  qzpcxtext sessionName;                               // 72,73  3:0x1,0x2
  int ownsSessionList = 0;                             // 74  3:0x4
  int active = 0;                                      // 75  3:0x8
  int sharedInterpreter = 0;                           // 76  3:0x10
  qzpcl* sessionList = nullptr;                        // 77  3:0x20
  const char* qzptiName = nullptr;                     // 78  3:0x40
  qzpocenv* dbkEnv = nullptr;                          // 79  3:0x400
  qzpocerr* dbkErr = nullptr;                          // 80  3:0x800
  int callInterface = 0;                               // 81  3:0x200
  db::Session* service = nullptr;                      // 82  3:0x1000
  db::Session* secondService = nullptr;                // 83  3:0x2000
  qzpcx* activeSession = nullptr;                      // 84  3:0x80
  qzpcx* defaultSession = nullptr;                     // 85  3:0x100
  qzpcxtext uiText1;                                   // 86,87  3:0x4000,0x8000
  qzpcxtext uiText2;                                   // 88,89  3:0x10000,0x20000
  int javaPresent = 0;                                 // 90  3:0x40000
  int tornDown = 0;                                    // 91  3:0x80000
  std::uint32_t javaVmOption = 0;                      // 92  1:0x400000
  qzbcx* remoteDebugger = nullptr;                     // 93  3:0x100000
  SessionHook debugAttachHook;                         // 94  3:0x200000
  ConversionHook conversionHook;                       // 95  3:0x400000
  std::uint32_t libraryVersion = 0;                    // 96  3:0x800000
  std::uint32_t connectionOption = 0;                  // 97  3:0x1000000
  // Word 98 serves four properties, one request at a time: the Java VM
  // controller's pipe name (3:0x2000000, create), the Java-VM hook
  // (3:0x8000000, set), the trace hook (3:0x10000000, get and set) and the
  // address of the Java state's field (3:0x20000000, get).
  struct {
    const char* pipeName = nullptr;
    SessionHook javaVmHook;
    TraceHook traceHook;
    void* javaField = nullptr;
  } word98;

  bool has1(std::uint32_t bits) const { return (mask[0] & bits) != 0; }
  bool has2(std::uint32_t bits) const { return (mask[0] & kQzpcxMore) && (mask[1] & bits); }
  bool has3(std::uint32_t bits) const {
    return (mask[0] & kQzpcxMore) && (mask[1] & kQzpcxMore) && (mask[2] & bits);
  }
};

// Engine-owned call state of a session's engine block: saved when a
// kernel-call bracket opens, reset for the call, put back when it closes.
struct qzpkcstate {
  std::uint32_t a = 0, b = 0, c = 0;
  std::uint32_t user = 0;  // the current-user word
  std::uint32_t d = 0;
  std::uint8_t flag = 0;
  std::uint32_t e = 0, f = 0;
  bool operator==(const qzpkcstate&) const = default;
};

// The session context record.
class qzpcx {
 public:
  explicit qzpcx(common::Env& env);
  ~qzpcx();
  qzpcx(const qzpcx&) = delete;
  qzpcx& operator=(const qzpcx&) = delete;

  common::Env* env;
  void* clientWord = nullptr;
  std::unique_ptr<qzpcb> callbacks;
  std::unique_ptr<qzpsd> serviceVector;
  std::unique_ptr<common::List<qzpns>> namespaces;
  std::vector<std::unique_ptr<qzpns>> namespaceRoots;  // the roots the session owns
  qzpns* currentNamespace = nullptr;
  qzpns* rootNamespace = nullptr;
  qzppu* unitBeingCompiled = nullptr;
  std::unique_ptr<common::List<qzppu>> allUnits;
  std::unique_ptr<common::List<qzpal>> allAttached;
  std::unique_ptr<common::List<qzpol>> allOpen;
  std::unique_ptr<common::List<qzpxc>> runList;
  qzpxc* running = nullptr;
  // ICD registry rows, shared with the later sessions bound to one engine.
  std::shared_ptr<std::vector<qzpcdrow>> icdRows;
  // Hosts of the main and second connection, and the default host that
  // stands for "no connection" (shared by a family).
  qzpochost* currentHost = nullptr;
  qzpochost* secondHost = nullptr;
  std::shared_ptr<qzpochost> defaultHost;
  std::array<std::uintptr_t, 2> hostWords{};
  std::unique_ptr<qzacx> debugActions;
  // The interpreter; owned unless shared with the parent of the family.
  qziin* interp = nullptr;
  std::unique_ptr<qziin> ownInterp;
  // The same interpreter, as error printing reaches it.
  MessageSink* interpreter = nullptr;
  std::unique_ptr<common::ObserverList> observers;
  std::unique_ptr<common::HashTable<void>> profilerTimers;
  std::uintptr_t profilerWord = 0;
  std::unique_ptr<common::SearchPath> searchPath;
  std::uint16_t idCounter = 0;
  std::unique_ptr<common::List<qzpbv>> hostVariables;
  // What running code reads and writes the host variables through; made by
  // the first run that finds variables.
  std::shared_ptr<engine::vm::HostValues> hostValues;
  ConfirmHook confirmHook;
  void* confirmData = nullptr;
  ErrorPrintHook errorPrintHook;
  void* errorPrintData = nullptr;
  MessageHook messageHook;
  void* messageData = nullptr;
  std::array<std::uint32_t, 3> storedFormOptions{};
  // Suppressed messages (qzpsu entries), owned by the list.
  std::vector<std::unique_ptr<qzpsu>> suppressed;
  // The database handle registry; none until the first observer.
  std::unique_ptr<std::vector<std::unique_ptr<qzphdentry>>> handles;
  // Message and string texts; absent while the session is being built.
  std::unique_ptr<qzprf> resfile;
  std::array<std::optional<std::string>, 23> labels1;
  std::unique_ptr<qzxpr> propertyList;
  std::unique_ptr<std::vector<qzpburow>> builtinRows;
  // The built-in packages' natives of the session: handles, output, error
  // texts (made by the native-table registration).
  std::shared_ptr<builtin::PackageSession> packages;
  std::uint32_t engineBlockWord = 0;
  bool canCompile = false;  // the engine's compile entry is there
  bool testSession = false;  // made for tests: QZQA is registered
  qzpcx* previous = nullptr;
  std::uint32_t mode = 0;
  std::optional<std::string> languageName;
  std::unique_ptr<std::vector<std::unique_ptr<std::string>>> loadGuards;
  std::unique_ptr<common::List<qzpfg>> foreignLibraries;
  std::unique_ptr<qzpms> machineState;
  qzppu* currentUnit = nullptr;
  std::unique_ptr<qzpdb> databaseNode;
  bool ddeStarted = false;
  std::array<std::optional<std::string>, 11> labels2;
  int logonWord = 0;
  int largeSourceConfirm = 0;
  std::string unitNamePattern;
  std::array<std::optional<std::string>, 3> labels3;
  // Display words of unit kinds and the unit label strings, looked up once
  // (slot = string number of module qzppu).
  std::array<std::optional<std::string>, 30> unitWords;
  std::uint32_t nonNative = 0;
  qzpso* currentStoredObject = nullptr;
  // The standard extensions: built-in packages given to every compile, at
  // most 128, kept for the session's life.
  struct StandardExtension {
    std::string owner;
    std::string name;
    const void* image = nullptr;
  };
  std::vector<StandardExtension> standardExtensions;
  std::unique_ptr<common::List<qzpks>> kernelSessions;
  std::vector<std::unique_ptr<qzpks>> kernelSessionStore;  // owns the records of the list
  // The connect string as the session shows it: never with its password.
  std::optional<std::string> connectString;
  ConnectCallback connectCallback;
  void* connectData = nullptr;
  std::unique_ptr<common::List<qzpxc>> triggerRuns;
  std::uint32_t engineWord = 0;
  std::uint16_t hostMode = 0;
  qzpns* ownersNamespace = nullptr;
  std::shared_ptr<std::string> nameText;  // "Z", shared by a family
  std::unique_ptr<common::List<qzpse>> serverDebugSessions;
  std::optional<std::string> sessionName;
  qzpcl* sessionList = nullptr;
  std::unique_ptr<qzpcl> ownSessionList;
  std::optional<std::string> qzptiName;
  std::unique_ptr<qzpoc> connection;
  std::optional<std::string> uiText1, uiText2;
  std::unique_ptr<common::List<qzpxc>> allRuns;
  std::vector<std::unique_ptr<qzpxc>> runStore;  // owns every execution context
  int javaPresent = 0;
  qzbcx* remoteDebugger = nullptr;
  SessionHook debugAttachHook;
  ConversionHook conversionHook;
  // Set by a host that knows renamed names; none leaves them unconverted.
  NameChangeHook nameChangeHook;
  std::uint32_t libraryVersion = 0;
  std::unique_ptr<qzpjv> java;
  SessionHook javaVmHook;
  TraceHook traceHook;
  int remoteRequest = 0;
  // The database user name of the current kernel user (at most 30 bytes).
  std::string userName;
  // The engine serving this session, or none while no engine is built in;
  // `engineAbsent` records that the session was made without one.
  qzpcxengine* engine = nullptr;
  bool engineAbsent = false;
  // The engine's kernel error stack; not owned.
  KernelErrors* kernel = nullptr;
  // The engine instance serving the session, shared by the sessions bound
  // to it; null without an engine.
  std::shared_ptr<qzhvsinstance> instance;
  // The engine block's call state and the states saved by the open
  // kernel-call brackets (newest last).
  qzpkcstate callState;
  std::vector<qzpkcstate> savedCalls;
  // Closes one open library without saving it. The open-library module
  // installs it when the session's first namespace is made; the session
  // itself knows open libraries only as entries of its lists.
  std::function<common::MsgCode(common::Env&, qzpol&)> closeLibrary;
};

// Presence-mask get and set. The environment is the session's. A set of a
// list property copies the caller's entries into the session's own list; a
// set of the service vector or the profiler table hands that object over to
// the session, which frees it.
common::MsgCode qzpcxget(qzpcx& cx, qzpcxattrs& attrs);
common::MsgCode qzpcxset(qzpcx& cx, qzpcxattrs& attrs);
common::Env& qzpcxsyscontext(qzpcx& cx);
// A session-unique number: 2, 3, ... 1000, then 1 again.
std::uint16_t qzpcxidgen(qzpcx& cx);
// Hands the session's tables to its engine (nothing to do without one).
common::MsgCode qzpcxiupdatevecs(common::Env& env, qzpcx& cx, void* dateContext);

// The connect string as the session keeps it: the text with its password
// taken out ("scott/tiger@db" gives "scott@db", "/@db" stays).
std::string qzpcxstrippassword(std::string_view connect);

// The connection switch run by a set of word 3 bit 0x1000: the new main
// connection is the descriptor's `service`. Observers hear 0x400 before the
// old connection goes and 0x200 once the new one is in place.
common::MsgCode qzpcxconnswitch(common::Env& env, qzpcx& cx, const qzpcxattrs& attrs);
// 1 when the stub table of the host's database is empty, else 0.
int qzpcxstubcheck(common::Env& env, qzpcx& cx, qzpochost* host);

// Session services (hooks and observers).
common::MsgCode qzpcxmessage(common::Env& env, qzpcx& cx, std::string_view text);
// Asks a question: yes at once when the code is suppressed, else through
// the confirm hook, else on the console (answer 1 yes, 0 no).
common::MsgCode qzpcxconfirm(common::Env& env, qzpcx& cx, common::MsgCode code,
                             std::span<const std::string_view> args, int& answer);
// Suspends the running program at its next opportunity, the stop credited
// to `stopList` (qzpcx 2 when none runs). The session's stop hook takes the
// commands once it has stopped.
common::MsgCode qzpcxsuspend(qzpcx& cx, std::span<qzaac* const> stopList = {});
// Resumes the last run of the run list: 0 finished, 1 suspended, 2 failed
// (qzpcx 2 when the list is empty).
int qzpcxrsume(qzpcx& cx);
common::MsgCode qzpcxregistericds(qzpcx& cx, const void* table, std::string_view package,
                                  std::size_t count);
common::MsgCode qzpcxnotify(common::Env& env, qzpcx& cx, void* object, std::uint32_t events);
void qzpcxperrors(common::Env& env, qzpcx& cx, bool clear);
// Closes every open library of every namespace without saving, until
// none is left: 0, or the first failure (qzpcx 27 when a library cannot be
// closed at all).
common::MsgCode qzpcxclibs(common::Env& env, qzpcx& cx);

inline constexpr common::MsgCode kQzpcxNoList = common::msgcode("qzpcx", 1);
inline constexpr common::MsgCode kQzpcxNoBuiltins = common::msgcode("qzpcx", 10);
inline constexpr common::MsgCode kQzpcxNoStandard = common::msgcode("qzpcx", 11);
inline constexpr common::MsgCode kQzpcxStubs = common::msgcode("qzpcx", 12);
inline constexpr common::MsgCode kQzpcxFullMode = common::msgcode("qzpcx", 13);
inline constexpr common::MsgCode kQzpcxFullModeValue = common::msgcode("qzpcx", 14);
inline constexpr common::MsgCode kQzpcxFlagValue = common::msgcode("qzpcx", 16);
inline constexpr common::MsgCode kQzpcxEngineRefused = common::msgcode("qzpcx", 17);
inline constexpr common::MsgCode kQzpcxUserRefused = common::msgcode("qzpcx", 19);
inline constexpr common::MsgCode kQzpcxRunHolds = common::msgcode("qzpcx", 21);
inline constexpr common::MsgCode kQzpcxJavaVm = common::msgcode("qzpcx", 24);
inline constexpr common::MsgCode kQzpcxReadOnly = common::msgcode("qzpcx", 25);
// The session has no Halvec engine.
inline constexpr common::MsgCode kQzpcxNoEngine = common::msgcode("qzpcx", 26);
inline constexpr common::MsgCode kQzpcxLibraryStays = common::msgcode("qzpcx", 27);

}  // namespace qz
