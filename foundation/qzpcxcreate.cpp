// Creation and teardown of session contexts.
#include "foundation/qzpcxcreate.h"

#include <cstring>

#include "common/env.h"
#include "core/environment.h"
#include "core/thread_key.h"
#include "dbobjects/qzpdb.h"
#include "exec/qzacx.h"
#include "exec/qzpms.h"
#include "exec/qzpse.h"
#include "exec/qzpxc.h"
#include "exec/qzpxcimage.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzfca.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpks.h"
#include "foundation/qzphd.h"
#include "foundation/qzpoc.h"
#include "foundation/qzprf.h"
#include "foundation/qzpst.h"
#include "foundation/qzpsu.h"
#include "foundation/qzxlg.h"
#include "foundation/qzxpr.h"
#include "foundation/sqzfi.h"
#include "interp/qziin.h"
#include "packages/qzpbu.h"
#include "packages/qzpcd.h"
#include "packages/qzpjv.h"
#include "packages/sqzdd.h"
#include "units/qzpbv.h"
#include "units/qzpcb.h"
#include "units/qzplustd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzpsd.h"

namespace qz {

namespace {

qzpcxfaulthook gFault;
qzpcxtracehook gTrace;

// The thread key: per thread, the first session of the family created last
// on that thread.
core::ThreadKey<qzpcx>& threadKey() {
  static core::ThreadKey<qzpcx> key;
  return key;
}

constexpr std::uint32_t kDefaultEngineWord = 74;
constexpr std::uint32_t kDefaultLibraryVersion = 0x6000000;
constexpr std::uint32_t kDefaultStoredFormOption = 0x40000000;
constexpr std::size_t kSettingRoom = 32;

bool fault(common::Env& env, qzpcxstep step) {
  if (!gFault) return false;
  common::MsgCode code = gFault(step);
  if (!code) return false;
  env.errors().push(code);
  return true;
}

bool fail(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return false;
}

bool isStandard(const qzpbuattr& a) {
  if (a.kind != kQzpbuSpec || !a.name) return false;
  return std::strcmp(a.name, "STANDARD") == 0 || std::strcmp(a.name, "X$STANDARD") == 0;
}

// Reads the environment setting whose name is the string text `code`.
common::MsgCode readSetting(common::Env& env, qzpcx& cx, common::MsgCode code,
                            std::optional<std::string>& value) {
  std::string name;
  if (common::MsgCode rc = qzpstfind(env, cx, 0, code, name, kSettingRoom)) return rc;
  value = core::getEnv(name);
  return 0;
}

bool buildSearchPath(common::Env& env, qzpcx& cx, const qzpcxattrs& a) {
  std::optional<std::string> text;
  if (a.has2(w2::kSearchPathText) && a.searchPathText) {
    text = a.searchPathText;
  } else if (readSetting(env, cx, common::msgcode("qzpcx", 1), text)) {
    return false;
  }
  if (text) {
    cx.searchPath = sqzfiparsepath(env, *text);
    return cx.searchPath != nullptr;
  }
  cx.searchPath = std::make_unique<common::SearchPath>();
  cx.searchPath->append(common::Location::file(""));
  return true;
}

// Steps 1 to 44 of creation; false when a step failed (its error pushed).
bool build(common::Env& env, qzpcx& cx, qzpcxattrs& a) {
  // 2: the session log.
  if (fault(env, qzpcxstep::Log)) return false;
  qzxlg* log = nullptr;
  if (qzxlginit(env, &log)) return false;
  if (log) {
    cx.mode |= kQzpcxLogOpened;
    qzxlgprint(env, "qzpcxcreate", "opened log file");
  }
  // 3.
  cx.mode |= kQzpcxCallInterface;
  // 4: the parent's family. A toolkit's resource manager, when the
  // environment has a toolkit, is started by the toolkit layer.
  if (fault(env, qzpcxstep::Parent)) return false;
  qzpcx* parent = a.has2(w2::kParent) ? a.parent : nullptr;
  bool shareInterpreter = false;
  if (parent) {
    cx.previous = parent;  // bound to the parent's engine instance
    cx.defaultHost = parent->defaultHost;
    cx.nameText = parent->nameText;
    if (parent->mode & kQzpcxSharedInterpreter) {
      cx.mode |= kQzpcxSharedInterpreter;
      shareInterpreter = true;
    }
  }
  // 5, 6: mode bits.
  cx.mode |= kQzpcxMode40;
  if (!(a.has2(w2::kMode100) && a.mode100 == 0)) cx.mode |= kQzpcxMode100;
  if (a.has1(w1::kToolSession) && a.toolSession) cx.mode |= kQzpcxToolSession;
  if (!(a.has1(w1::kMode4) && a.mode4 == 0)) cx.mode |= kQzpcxMode4;
  if (a.has1(w1::kRunsRefused) && a.runsRefused) cx.mode |= kQzpcxRunsRefused;
  cx.mode |= kQzpcxClashCheck;
  // 7: the resource file.
  if (fault(env, qzpcxstep::ResourceFile)) return false;
  cx.resfile = qzprfcreate(env, {});
  if (!cx.resfile) return false;
  // 8: lists.
  if (fault(env, qzpcxstep::Lists)) return false;
  cx.kernelSessions = std::make_unique<common::List<qzpks>>(1);
  cx.serverDebugSessions = std::make_unique<common::List<qzpse>>(1);
  cx.loadGuards = std::make_unique<std::vector<std::unique_ptr<std::string>>>();
  cx.allUnits = std::make_unique<common::List<qzppu>>();
  cx.allAttached = std::make_unique<common::List<qzpal>>();
  cx.allOpen = std::make_unique<common::List<qzpol>>();
  cx.observers = std::make_unique<common::ObserverList>();
  cx.profilerTimers = std::make_unique<common::HashTable<void>>();
  cx.profilerWord = 0;
  // 9: the engine callback vector.
  if (fault(env, qzpcxstep::Callbacks)) return false;
  cx.callbacks = std::make_unique<qzpcb>();
  qzpcbinit(*cx.callbacks, cx.mode & kQzpcxToolSession);
  if (a.has1(w1::kCallbackVector) && a.callbackVector)
    if (qzpcbset(env, *cx.callbacks, *a.callbackVector)) return false;
  // 10: plain values.
  if (a.has1(w1::kClientWord)) cx.clientWord = a.clientWord;
  cx.engineWord = a.has2(w2::kEngineWord) ? a.engineWord : kDefaultEngineWord;
  if (a.has1(w1::kConfirmHook)) cx.confirmHook = a.confirmHook;
  if (a.has1(w1::kConfirmData)) cx.confirmData = a.confirmData;
  if (a.has1(w1::kErrorPrintHook)) {
    cx.errorPrintHook = a.errorPrintHook;
    cx.errorPrintData = a.errorPrintData;
  }
  if (a.has1(w1::kMessageHook)) {
    cx.messageHook = a.messageHook;
    cx.messageData = a.messageData;
  }
  cx.storedFormOptions = a.has1(w1::kStoredFormOptions)
                             ? a.storedFormOptions
                             : std::array<std::uint32_t, 3>{kDefaultStoredFormOption, 0, 0};
  cx.javaPresent = 0;
  if (a.has2(w2::kHostWords)) cx.hostWords = a.hostWords;
  if (a.has2(w2::kNonNative)) cx.nonNative = a.nonNative;
  // 11: the name text and the default host, unless the family gave them.
  if (!parent) {
    cx.nameText = std::make_shared<std::string>("Z");
    cx.defaultHost = std::make_shared<qzpochost>();
    cx.currentHost = cx.secondHost = cx.defaultHost.get();
    cx.hostMode = 1;
  }
  // 12: the language name.
  if (fault(env, qzpcxstep::LanguageName)) return false;
  if (a.has1(w1::kLanguageName) && a.languageName.text)
    cx.languageName = a.has1(w1::kLanguageNameLength)
                          ? std::string(a.languageName.text, a.languageName.length)
                          : std::string(a.languageName.text);
  else
    cx.languageName = "halvec";
  // 14, 15: the engine block word and the engine service vector.
  cx.engineBlockWord = a.has1(w1::kEngineBlockWord) ? a.engineBlockWord : 0;
  if (fault(env, qzpcxstep::ServiceVector)) return false;
  if (a.has1(w1::kServiceVector) && a.serviceVector) {
    cx.serviceVector.reset(a.serviceVector);
    a.serviceVector = nullptr;
  } else {
    cx.serviceVector = qzpsdcreate(env);
    if (!cx.serviceVector) return false;
  }
  // 13, 16 to 19: the engine part, when an engine is built in.
  if (fault(env, qzpcxstep::Engine)) return false;
  cx.engine = qzpcxinstalledengine();
  if (cx.engine) {
    if (cx.engine->start(env, cx)) {
      cx.engine = nullptr;
      return false;
    }
  } else {
    cx.engineAbsent = true;
  }
  // 20: the connection block.
  if (fault(env, qzpcxstep::Connection)) return false;
  qzpocattrs oc;
  if (a.has3(w3::kConnectionOption)) {
    oc.mask = kQzpocMode;
    oc.mode = a.connectionOption;
  }
  cx.connection = qzpoccreate(env, cx, oc);
  if (!cx.connection) return false;
  // 21: the built-in packages, STANDARD among them.
  if (fault(env, qzpcxstep::Builtins)) return false;
  if (!a.has1(w1::kBuiltins)) return fail(env, kQzpcxNoBuiltins);
  bool standard = false;
  for (std::size_t i = 0; i < a.builtinCount; ++i) {
    standard = standard || isStandard(a.builtins[i]);
    if (qzpbuiregister(env, cx, a.builtins[i])) return false;
  }
  if (!standard) return fail(env, kQzpcxNoStandard);
  // 22: the machine state.
  if (fault(env, qzpcxstep::MachineState)) return false;
  cx.machineState = qzpmscreate(env, cx);
  if (!cx.machineState) return false;
  // 23, 24: the namespace list, the root and the owners' namespace.
  if (fault(env, qzpcxstep::NamespaceList)) return false;
  cx.namespaces = std::make_unique<common::List<qzpns>>(1);
  if (fault(env, qzpcxstep::Namespaces)) return false;
  cx.rootNamespace = cx.currentNamespace = qzpnscreate(env, cx, {});
  if (!cx.rootNamespace) return false;
  qzpnsattrs owners;
  owners.mask = kQzpnsName | kQzpnsParent;
  owners.name = kQzpcxOwnersNamespace.data();
  owners.nameLength = kQzpcxOwnersNamespace.size();
  owners.parent = cx.rootNamespace;
  cx.ownersNamespace = qzpnscreate(env, cx, owners);
  if (!cx.ownersNamespace) return false;
  // 25: the standard extensions.
  if (fault(env, qzpcxstep::StandardExtensions)) return false;
  for (std::size_t i = 0; i < a.builtinCount; ++i) {
    const qzpbuattr& b = a.builtins[i];
    if (!(b.mask & kQzpbuStdExtension) || !b.word7) continue;
    if (qzplustdextension(env, cx, b.owner ? b.owner : "", b.name ? b.name : "")) return false;
  }
  // 26: the id counter and the foreign libraries.
  cx.idCounter = 1;
  if (fault(env, qzpcxstep::ForeignLibraries)) return false;
  cx.foreignLibraries = std::make_unique<common::List<qzpfg>>();
  // 27: the search path.
  if (fault(env, qzpcxstep::SearchPath)) return false;
  if (!buildSearchPath(env, cx, a)) return false;
  // 28: host variables, runs, trigger runs.
  if (fault(env, qzpcxstep::RunLists)) return false;
  cx.hostVariables = std::make_unique<common::List<qzpbv>>();
  cx.runList = std::make_unique<common::List<qzpxc>>();
  cx.triggerRuns = std::make_unique<common::List<qzpxc>>();
  cx.unitBeingCompiled = nullptr;
  // 29: the debug-action context.
  if (fault(env, qzpcxstep::DebugActions)) return false;
  cx.debugActions = qzacxcreate(env, cx);
  if (!cx.debugActions) return false;
  // 30: the program units of the built-in packages that ask for one.
  if (fault(env, qzpcxstep::BuiltinUnits)) return false;
  for (std::size_t i = 0; i < a.builtinCount; ++i) {
    const qzpbuattr& b = a.builtins[i];
    if (!(b.mask & kQzpbuMakeUnit) || !b.image || !b.name) continue;
    qzppuattrs u;
    const bool ownVector = a.has1(w1::kServiceVector);
    u.words(pa::kKind | (ownVector ? std::uint32_t{pa::kClientWord} : 0u),
            pb::kExplicitName | pb::kBuiltin);
    u.explicitName.text = b.name;
    u.kind = b.kind;
    u.builtin = 1;
    u.clientWord = static_cast<std::uint32_t>(b.word2);
    if (!qzppucreate(env, cx, u)) return false;
  }
  // 31: the unit name pattern, the connect string (never with its
  // password), the connect callback.
  if (fault(env, qzpcxstep::ConnectString)) return false;
  cx.unitNamePattern = "PU_%03u";
  if (a.has2(w2::kConnectString) && a.connectString.text)
    cx.connectString = qzpcxstrippassword(
        a.has2(w2::kConnectStringLength)
            ? std::string_view(a.connectString.text, a.connectString.length)
            : std::string_view(a.connectString.text));
  if (a.has1(w1::kCurrentHost)) return fail(env, kQzpcxReadOnly);
  if (a.has2(w2::kConnectCallback)) {
    cx.connectCallback = a.connectCallback;
    cx.connectData = a.connectData;
  }
  // 32: DDE and OLE.
  sqzddinit(cx);
  sqzoleinit(cx);
  // 33: full mode, the feature group.
  cx.mode &= ~kQzpcxRestricted;
  std::uint32_t features = a.has2(w2::kFeatures) ? a.features : kQzpcxFeatures;
  cx.mode = (cx.mode & ~kQzpcxFeatures) | (features & kQzpcxFeatures);
  if (cx.mode & kQzpcxFeatureAttachFiles) cx.mode |= kQzpcxFeatureCompile;
  // 34: the session name and the active flag.
  if (fault(env, qzpcxstep::SessionName)) return false;
  if (a.has3(w3::kSessionName) && a.sessionName.text)
    cx.sessionName = a.has3(w3::kSessionNameLength)
                         ? std::string(a.sessionName.text, a.sessionName.length)
                         : std::string(a.sessionName.text);
  if (a.has3(w3::kActive) && a.active) cx.mode |= kQzpcxActiveSession;
  // 35: a connection given at creation.
  if (fault(env, qzpcxstep::ConnectionAtCreation)) return false;
  if (a.has3(w3::kService)) {
    cx.nonNative = 0;
    qzpocattrs main;
    main.mask = kQzpocMain;
    main.main = a.service;
    if (qzpocset(env, *cx.connection, main)) return false;
  }
  // 36.
  cx.traceHook = nullptr;
  cx.interp = nullptr;
  // 37: the family.
  if (fault(env, qzpcxstep::Family)) return false;
  if (parent) {
    cx.sessionList = parent->sessionList;
    if (!cx.sessionList || qzpcladd(env, *cx.sessionList, &cx)) {
      cx.sessionList = nullptr;
      return false;
    }
    if (shareInterpreter) {
      cx.interp = parent->interp;
      cx.interpreter = parent->interpreter;
    }
  } else {
    cx.mode |= kQzpcxOwnsSessionList | kQzpcxActiveSession;
    qzpclattrs cl;
    cl.mask = kQzpclHandle;
    cl.defaultSession = &cx;
    cx.ownSessionList = qzpclcreate(env, cl);
    if (!cx.ownSessionList) return false;
    cx.sessionList = cx.ownSessionList.get();
    if (a.has3(w3::kSharedInterpreter) && a.sharedInterpreter) {
      std::optional<std::string> value;
      if (readSetting(env, cx, common::msgcode("qzpcx", 2), value)) return false;
      if (value && value->size() == 4 && (*value)[0] == 'T') cx.mode |= kQzpcxSharedInterpreter;
    }
    if (fault(env, qzpcxstep::ThreadKey)) return false;
    threadKey().set(&cx);
  }
  // 38: the interpreter.
  if (fault(env, qzpcxstep::Interpreter)) return false;
  if (!cx.interp) {
    cx.ownInterp = qziincreate(env, cx);
    if (!cx.ownInterp) return false;
    cx.interp = cx.ownInterp.get();
    cx.interpreter = cx.interp;
  }
  // 39: every execution context.
  if (fault(env, qzpcxstep::AllRuns)) return false;
  cx.allRuns = std::make_unique<common::List<qzpxc>>();
  // 40: an in-process Java VM, asked for at creation; the session has no
  // way to start one but the host's hook.
  if (fault(env, qzpcxstep::JavaVm)) return false;
  if (a.has1(w1::kJavaVmOption)) {
    if (!a.word98.javaVmHook || a.word98.javaVmHook(env, cx))
      return fail(env, kQzpcxJavaVm);
  }
  // 41: hooks and the library version level.
  if (a.has3(w3::kRemoteDebugger)) cx.remoteDebugger = a.remoteDebugger;
  if (a.has3(w3::kDebugAttachHook)) cx.debugAttachHook = a.debugAttachHook;
  if (a.has3(w3::kConversionHook)) cx.conversionHook = a.conversionHook;
  cx.libraryVersion = a.has3(w3::kLibraryVersion) ? a.libraryVersion : kDefaultLibraryVersion;
  // 42: the Java state.
  if (fault(env, qzpcxstep::Java)) return false;
  cx.java = qzpjvcreate(env, a.has3(w3::kJavaPipeName) ? a.word98.pipeName : nullptr);
  if (!cx.java) return false;
  cx.java->owner = &cx;
  // 43.
  if (!(cx.mode & kQzpcxRestricted)) core::setEnv(kQzpcxDebugVariable, "TRUE");
  return true;
}

void trace(int step) {
  if (gTrace) gTrace(step);
}

// Keeps the first failure of the teardown. Some releases answer the newest
// code of the error frame; only a code pushed by the step itself counts.
class FirstError {
 public:
  explicit FirstError(common::Env& env) : env_(env), depth_(env.errors().count()) {}
  void operator()(common::MsgCode rc) {
    int now = env_.errors().count();
    if (rc && now > depth_ && !first_) first_ = rc;
    depth_ = now;
  }
  common::MsgCode first() const { return first_; }

 private:
  common::Env& env_;
  int depth_;
  common::MsgCode first_ = 0;
};

}  // namespace

void qzpcxsetfaulthook(qzpcxfaulthook hook) { gFault = std::move(hook); }
void qzpcxsetteardowntrace(qzpcxtracehook hook) { gTrace = std::move(hook); }

qzpcx* qzpcxcreate(common::Env& env, qzpcxattrs& attrs) {
  // Units kept without source are written and read back through the engine.
  qzpxcimagehooks();
  auto owned = std::make_unique<qzpcx>(env);
  qzpcx* cx = owned.release();  // from here on qzpcxfree owns it
  if (build(env, *cx, attrs)) return cx;
  common::ErrorFrame keepErrors(env.errors());
  qzpcxfree(env, cx);
  return nullptr;
}

qzpcx* qzpcccreate(common::Env& env, qzpcxattrs& attrs) {
  qzpcx* cx = qzpcxcreate(env, attrs);
  if (cx) cx->canCompile = cx->engine != nullptr;
  return cx;
}

common::MsgCode qzpcxdestroy(qzpcx* cx) {
  if (!cx) return 0;
  return qzpcxfree(*cx->env, cx);
}

common::MsgCode qzpcxfree(common::Env& env, qzpcx* cxp) {
  std::unique_ptr<qzpcx> owned(cxp);
  qzpcx& cx = *cxp;
  FirstError keep(env);
  // 1: the session log.
  trace(1);
  if (cx.mode & kQzpcxLogOpened) {
    qzxlgprint(env, "qzpcxfree", "closing log file");
    qzxlgdestroy(env, nullptr);
  }
  // 2, 3.
  trace(2);
  cx.mode |= kQzpcxTornDown;
  // From here on a destroyed unit is not looked for in the others' lists.
  qzpputeardown(cx);
  trace(3);
  // 4: the family, which ends every other session of it first.
  trace(4);
  if (cx.mode & kQzpcxOwnsSessionList) {
    keep(qzpcldestroy(env, std::move(cx.ownSessionList)));
    cx.sessionList = nullptr;
  }
  // 5: DDE and OLE.
  trace(5);
  sqzddterminate(cx);
  sqzoleterminate(cx);
  // 6: observers learn that the connection goes.
  trace(6);
  if (cx.currentHost && cx.currentHost->session) keep(qzpcxnotify(env, cx, &cx, 0x400));
  // 7: load guards.
  trace(7);
  cx.loadGuards.reset();
  // 8: the database handle registry.
  trace(8);
  if (cx.handles) {
    qzfca23puiclosehst(env, cx);
    keep(qzphdshutdown(env, cx));
  }
  // 9: the machine state.
  trace(9);
  if (cx.machineState) keep(qzpmsdestroy(env, std::move(cx.machineState)));
  // 10: runs and trigger runs, last first.
  trace(10);
  for (auto* list : {&cx.runList, &cx.triggerRuns}) {
    if (!*list) continue;
    std::vector<qzpxc*> copy((*list)->begin(), (*list)->end());
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) keep(qzpxcdestroy(env, *it));
    list->reset();
  }
  // 11: no dependants are invalidated while the units go.
  trace(11);
  cx.mode &= ~kQzpcxFeatureInvalidate;
  // 12: the namespaces.
  trace(12);
  if (cx.ownersNamespace) keep(qzpnsdestroy(env, cx.ownersNamespace));
  cx.ownersNamespace = nullptr;
  if (cx.rootNamespace) keep(qzpnsdestroy(env, cx.rootNamespace));
  cx.rootNamespace = cx.currentNamespace = nullptr;
  while (!cx.namespaceRoots.empty()) keep(qzpnsdestroy(env, cx.namespaceRoots.back().get()));
  cx.namespaces.reset();
  // 13 to 16: search path, host variables, debug actions, foreign libraries.
  trace(13);
  cx.searchPath.reset();
  trace(14);
  if (auto vars = std::move(cx.hostVariables)) {
    // Taken from the session first, so that no unit is invalidated.
    for (std::size_t i = 0; i < vars->count(); ++i) keep(qzpbvdestroy(env, nullptr, vars->at(i)));
  }
  trace(15);
  if (cx.debugActions) keep(qzacxdestroy(env, std::move(cx.debugActions)));
  trace(16);
  cx.foreignLibraries.reset();
  // 17: scratch lists, observers, profiler timers.
  trace(17);
  cx.allUnits.reset();
  cx.allAttached.reset();
  cx.allOpen.reset();
  cx.observers.reset();
  cx.profilerTimers.reset();
  // 18: suppressions.
  trace(18);
  while (!cx.suppressed.empty()) {
    keep(qzpsudestroy(env, std::move(cx.suppressed.back())));
    cx.suppressed.pop_back();
  }
  // 19, 20: the built-in registry, owned texts, the service vector.
  trace(19);
  qzpbucleanup(env, cx);
  trace(20);
  cx.languageName.reset();
  cx.serviceVector.reset();
  for (auto& t : cx.labels1) t.reset();
  for (auto& t : cx.labels2) t.reset();
  for (auto& t : cx.labels3) t.reset();
  // 21: resource file, property list, standard extensions.
  trace(21);
  if (cx.resfile) keep(qzprfdestroy(env, std::move(cx.resfile)));
  if (cx.propertyList) keep(qzxprdestroy(env, cx.propertyList));
  cx.standardExtensions.clear();
  // 22, 23: engine sessions and server debug sessions go with the engine.
  trace(22);
  // A session bound to its parent's instance leaves no guard there that
  // names it.
  if (cx.previous && cx.instance) cx.instance->dropLayoutGuards();
  if (cx.kernelSessions) {
    // The first session of a context bound to its parent's instance is the
    // parent's to close.
    std::size_t first = cx.previous ? 1 : 0;
    while (cx.kernelSessions->count() > first)
      keep(qzpksdestroy(env, cx, cx.kernelSessions->at(cx.kernelSessions->count() - 1)));
  }
  cx.kernelSessions.reset();
  cx.kernelSessionStore.clear();
  trace(23);
  keep(qzpsefreesessions(env, cx));
  cx.serverDebugSessions.reset();
  // 24: the connect string.
  trace(24);
  cx.connectString.reset();
  // 25: every execution context, last first.
  trace(25);
  if (cx.allRuns) {
    while (!cx.allRuns->empty())
      keep(qzpxcdestroy(env, cx.allRuns->at(cx.allRuns->count() - 1)));
    cx.allRuns.reset();
  }
  cx.runStore.clear();
  // 26: the connection block, logging off what the session owns.
  trace(26);
  if (cx.connection) keep(qzpocdestroy(env, cx));
  // 27 to 29: the ICD rows, the thread key, the engine.
  trace(27);
  trace(28);
  qzpcddestroy(env, cx);
  if ((cx.mode & kQzpcxOwnsSessionList) && threadKey().get() == &cx) threadKey().set(nullptr);
  trace(29);
  if (cx.engine) cx.engine->stop(env, cx);
  cx.engine = nullptr;
  // 30: the session name.
  trace(30);
  cx.sessionName.reset();
  // 31: the interpreter, unless shared with the family.
  trace(31);
  if (cx.ownInterp) qziindestroy(env, std::move(cx.ownInterp));
  cx.interp = nullptr;
  cx.interpreter = nullptr;
  // 32: what the family shares goes with its last holder.
  trace(32);
  cx.defaultHost.reset();
  cx.nameText.reset();
  // 33: the rest.
  trace(33);
  cx.qzptiName.reset();
  cx.uiText1.reset();
  cx.uiText2.reset();
  if (cx.java) keep(qzpjvdestroy(env, std::move(cx.java)));
  cx.databaseNode.reset();
  trace(34);
  return keep.first();
}

qzpcx* qzpcxfindctx() { return qzpcxactivectx(threadKey().get()); }

qzpcx* qzpcxactivectx(qzpcx* cx) {
  if (!cx) return nullptr;
  if (cx->sessionList && cx->sessionList->active) return cx->sessionList->active;
  return cx;
}

}  // namespace qz
