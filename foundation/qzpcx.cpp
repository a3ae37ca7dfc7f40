// The session context: one language session.
#include "foundation/qzpcx.h"

#include <cstdio>
#include <cstring>

#include "common/env.h"
#include "common/text.h"
#include "dbobjects/qzpdb.h"
#include "exec/qzacx.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxout.h"
#include "foundation/qzpks.h"
#include "foundation/qzper.h"
#include "foundation/qzphd.h"
#include "foundation/qzpoc.h"
#include "foundation/qzprf.h"
#include "foundation/qzpsu.h"
#include "foundation/qzxpr.h"
#include "interp/qziin.h"
#include "packages/qzpbu.h"
#include "packages/qzpcd.h"
#include "packages/qzpjv.h"
#include "units/qzpcb.h"
#include "units/qzpnd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzpsd.h"

namespace qz {

namespace {

// Reads and changes the properties of a session through an attribute record whose three mask words
// say which slots count. qzpcxget fills the asked slots, often with pointers to objects the
// session goes on owning, while qzpcxset applies the given ones in a fixed order of steps and
// stops at the first failure. Service tables and the user name are also passed to the session's
// engine when it has one. The remaining functions serve these two or route messages, events and
// error printing to hooks and observers. The installed engine is a single pointer shared by the
// whole process.
qzpcxengine* gEngine = nullptr;

constexpr std::size_t kUserNameRoom = 30;

void setBit(std::uint32_t& word, std::uint32_t bit, bool on) {
  if (on) word |= bit;
  else word &= ~bit;
}

// Replaces the whole feature group and leaves the other mode bits alone; bits of the argument
// outside the group are dropped. Attaching files implies compiling, so a request with the attach
// bit but without the compile bit still ends with both set.
void setFeatures(qzpcx& cx, std::uint32_t features) {
  cx.mode = (cx.mode & ~kQzpcxFeatures) | (features & kQzpcxFeatures);
  if (cx.mode & kQzpcxFeatureAttachFiles) cx.mode |= kQzpcxFeatureCompile;
}

// Gathers one list out of the lists of all namespaces. The scratch list belongs to the session and
// is refilled on each call, so a pointer from an earlier get shows the new contents, and a caller
// who needs the old ones must copy them. Without namespaces the result is an empty list, not null.
template <class T, class Pick>
common::List<T>* rebuild(qzpcx& cx, std::unique_ptr<common::List<T>>& scratch, Pick pick) {
  if (!scratch) scratch = std::make_unique<common::List<T>>();
  scratch->clear();
  if (cx.namespaces)
    for (qzpns* ns : *cx.namespaces) scratch->appendAll(pick(*ns));
  return scratch.get();
}

// A list property set: the session keeps its own list and takes the
// entries of the caller's (none when the caller gives no list).
template <class T>
void copyList(std::unique_ptr<common::List<T>>& mine, const common::List<T>* given) {
  // A caller may hand back the very list that qzpcxget gave out. Without this test the clear below
  // would empty it before its entries were copied. It also means that null given to a session
  // without a list creates none.
  if (given == mine.get()) return;
  if (!mine) mine = std::make_unique<common::List<T>>();
  mine->clear();
  if (given) mine->appendAll(*given);
}

// Tells every engine session the user name; the engine keeps the sessions.
common::MsgCode switchUser(common::Env& env, qzpcx& cx, const qzpcxtext& slot, bool counted) {
  std::string_view name = counted ? std::string_view(slot.text, slot.length)
                                  : std::string_view(slot.text);
  // A long name is cut, not refused: of 35 bytes the first 30 remain, and both the engine and the
  // session get that shortened name.
  if (name.size() > kUserNameRoom) name = name.substr(0, kUserNameRoom);
  if (cx.engine) {
    // The engine is asked before the session records the name, so after a refusal cx.userName
    // still holds the former user. Any nonzero answer becomes kQzpcxUserRefused.
    if (cx.engine->setUserName(env, cx, name)) {
      env.errors().push(kQzpcxUserRefused);
      return kQzpcxUserRefused;
    }
  }
  cx.userName = std::string(name);
  return 0;
}

// The session's observers hear first, then the object's own. A null object is still announced to
// the session, which is how observers learn that there is no current one any more. The results of
// both notifications are dropped, so an observer cannot make the set fail.
void notifyObject(common::Env& env, qzpcx& cx, void* object, std::uint32_t sessionEvent,
                  common::ObserverList* own, std::uint32_t ownEvent) {
  qzpcxnotify(env, cx, object, sessionEvent);
  if (object && own) own->notify(env, object, ownEvent);
}

}  // namespace

qzpcxengine* qzpcxinstalledengine() { return gEngine; }
// Stores the pointer without taking ownership, and leaves the engine pointer of existing sessions
// as it is.
void qzpcxsetengine(qzpcxengine* engine) { gEngine = engine; }

qzpcx::qzpcx(common::Env& e) : env(&e) {}

qzpcx::~qzpcx() = default;

common::Env& qzpcxsyscontext(qzpcx& cx) { return *cx.env; }

// Numbers run from 1 to 1000 and then repeat: at 999 the next is 1000, and the call after that
// resets the counter and gives 1. Zero is not handed out, but an id is unique only within 1000
// calls.
std::uint16_t qzpcxidgen(qzpcx& cx) {
  if (cx.idCounter > 999) cx.idCounter = 0;
  return ++cx.idCounter;
}

// The engine receives the session and reads the tables from there, so callers must store new
// values before calling. Whatever nonzero code the engine gives, the caller sees
// kQzpcxEngineRefused.
common::MsgCode qzpcxiupdatevecs(common::Env& env, qzpcx& cx, void*) {
  if (!cx.engine) return 0;  // the tables stay in the record until an engine takes them
  if (cx.engine->updateTables(env, cx)) {
    env.errors().push(kQzpcxEngineRefused);
    return kQzpcxEngineRefused;
  }
  return 0;
}

// Cuts from the first slash up to the at sign that follows it. For example "user/word@db" becomes
// "user@db", "user/word" becomes "user", "/@db" stays "/@db", and "user@db" has no slash and comes
// back unchanged.
std::string qzpcxstrippassword(std::string_view connect) {
  std::size_t slash = connect.find('/');
  if (slash == std::string_view::npos) return std::string(connect);
  std::size_t at = connect.find('@', slash + 1);
  // Without a user the credentials are external: "/" stays.
  std::string out(slash == 0 ? connect.substr(0, 1) : connect.substr(0, slash));
  if (at != std::string_view::npos) out.append(connect.substr(at));
  return out;
}

// Slots whose bit is not set stay untouched. A failure returns at once, so slots handled before it
// are already filled. Lists and objects are handed out as pointers the session still owns; the
// caller must not delete them.
common::MsgCode qzpcxget(qzpcx& cx, qzpcxattrs& a) {
  common::Env& env = *cx.env;
  if (a.has1(w1::kClientWord)) a.clientWord = cx.clientWord;
  if (a.has1(w1::kCallbackVector) && a.callbackVector && cx.callbacks)
    if (common::MsgCode rc = qzpcbget(env, *cx.callbacks, *a.callbackVector)) return rc;
  if (a.has1(w1::kServiceVector)) a.serviceVector = cx.serviceVector.get();
  // The lambda returns a reference, so that rebuild appends straight from the namespace's list
  // without copying the list first.
  if (a.has1(w1::kAllUnits))
    a.allUnits = rebuild(cx, cx.allUnits, [](qzpns& ns) -> auto& { return ns.units; });
  if (a.has1(w1::kUnitBeingCompiled)) a.unitBeingCompiled = cx.unitBeingCompiled;
  if (a.has1(w1::kRunList)) a.runList = cx.runList.get();
  if (a.has1(w1::kRunning)) a.running = cx.running;
  if (a.has1(w1::kEngineVersion | w1::kEngineVersionLength)) {
    // Asking for the version without an engine is an error and ends the get, unlike most slots,
    // which simply report null.
    if (!cx.engine) {
      env.errors().push(kQzpcxNoEngine);
      return kQzpcxNoEngine;
    }
    qzpcxgivetext(cx.engine->version(), a.engineVersion, a.has1(w1::kEngineVersion),
                 a.has1(w1::kEngineVersionLength));
  }
  if (a.has1(w1::kCurrentHost))
    a.currentHost = cx.currentHost && cx.currentHost->session ? cx.currentHost : nullptr;
  if (a.has1(w1::kDebugActions)) a.debugActions = cx.debugActions.get();
  if (a.has1(w1::kInterpreter)) a.interpreter = cx.interp;
  if (a.has1(w1::kObservers)) a.observers = cx.observers.get();
  if (a.has1(w1::kAllAttached))
    a.allAttached = rebuild(cx, cx.allAttached, [](qzpns& ns) -> auto& { return ns.attached; });
  if (a.has2(w2::kAllOpen))
    a.allOpen = rebuild(cx, cx.allOpen, [](qzpns& ns) -> auto& { return ns.open; });
  if (a.has1(w1::kSearchPath)) a.searchPath = cx.searchPath.get();
  if (a.has1(w1::kHostVariables)) a.hostVariables = cx.hostVariables.get();
  if (a.has2(w2::kProfiler)) {
    a.profilerTimers = cx.profilerTimers.get();
    a.profilerWord = cx.profilerWord;
  }
  if (a.has1(w1::kConfirmHook)) a.confirmHook = cx.confirmHook;
  if (a.has1(w1::kConfirmData)) a.confirmData = cx.confirmData;
  if (a.has1(w1::kStoredFormOptions)) a.storedFormOptions = cx.storedFormOptions;
  if (a.has1(w1::kSuppressed)) a.suppressed = &cx.suppressed;
  if (a.has1(w1::kPropertyList)) {
    // Made on first request, so a caller always gets a list it can fill; the session keeps it and
    // hands out the same one next time.
    if (!cx.propertyList) cx.propertyList = std::make_unique<qzxpr>();
    a.propertyList = cx.propertyList.get();
  }
  if (a.has1(w1::kErrorPrintHook)) {
    a.errorPrintHook = cx.errorPrintHook;
    a.errorPrintData = cx.errorPrintData;
  }
  if (a.has1(w1::kMessageHook)) {
    a.messageHook = cx.messageHook;
    a.messageData = cx.messageData;
  }
  if (a.has1(w1::kToolSession)) a.toolSession = (cx.mode & kQzpcxToolSession) ? 1 : 0;
  if (a.has1(w1::kLanguageName | w1::kLanguageNameLength))
    qzpcxgivetext(cx.languageName, a.languageName, a.has1(w1::kLanguageName),
                 a.has1(w1::kLanguageNameLength));
  if (a.has1(w1::kMode4)) a.mode4 = (cx.mode & kQzpcxMode4) ? 1 : 0;
  if (a.has1(w1::kRunsRefused)) a.runsRefused = (cx.mode & kQzpcxRunsRefused) ? 1 : 0;

  if (a.has2(w2::kCurrentNamespace)) a.currentNamespace = cx.currentNamespace;
  if (a.has2(w2::kRootNamespace)) a.rootNamespace = cx.rootNamespace;
  if (a.has2(w2::kNamespaces)) a.namespaces = cx.namespaces.get();
  if (a.has2(w2::kForeignLibraries)) a.foreignLibraries = cx.foreignLibraries.get();
  if (a.has2(w2::kMachineState)) a.machineState = cx.machineState.get();
  if (a.has2(w2::kCurrentUnit)) a.currentUnit = cx.currentUnit;
  if (a.has2(w2::kDatabaseNode)) a.databaseNode = cx.databaseNode.get();
  if (a.has2(w2::kClashCheck)) a.clashCheck = (cx.mode & kQzpcxClashCheck) ? 1 : 0;
  if (a.has2(w2::kNonNative)) a.nonNative = cx.nonNative;
  if (a.has2(w2::kHostWords)) a.hostWords = cx.hostWords;
  if (a.has2(w2::kCurrentStoredObject)) a.currentStoredObject = cx.currentStoredObject;
  // The mode word stores the opposite, a restriction, so a set bit reads as 0 here. The next slot
  // is inverted in the same way.
  if (a.has2(w2::kFullMode)) a.fullMode = (cx.mode & kQzpcxRestricted) ? 0 : 1;
  if (a.has2(w2::kMode40Clear)) a.mode40Clear = (cx.mode & kQzpcxMode40) ? 0 : 1;
  if (a.has2(w2::kMode80)) a.mode80 = (cx.mode & kQzpcxMode80) ? 1 : 0;
  if (a.has2(w2::kKernelSessions)) a.kernelSessions = cx.kernelSessions.get();
  if (a.has2(w2::kUserName | w2::kUserNameLength)) {
    // The name goes into the caller's buffer; with the length bit as well,
    // at most the length the caller gave. The length bit alone gives the length.
    std::string_view name = cx.userName;
    if (a.has2(w2::kUserName)) {
      // The length is both input and output here. With a 6-byte name and a 10-byte buffer, 6 bytes
      // and a NUL are written and the length becomes 6; a given length of 3 would cut that to 3
      // bytes and a NUL. A 4-byte buffer receives 4 bytes and no NUL, so callers must go by the
      // length.
      std::size_t room = a.userName.buffer.size();
      if (a.has2(w2::kUserNameLength)) room = std::min(room, a.userName.length);
      std::size_t n = std::min(room, name.size());
      std::memcpy(a.userName.buffer.data(), name.data(), n);
      if (n < a.userName.buffer.size()) a.userName.buffer[n] = '\0';
      a.userName.length = n;
    } else {
      a.userName.length = name.size();
    }
  }
  if (a.has2(w2::kConnectString | w2::kConnectStringLength))
    qzpcxgivetext(cx.connectString, a.connectString, a.has2(w2::kConnectString),
                 a.has2(w2::kConnectStringLength));
  if (a.has2(w2::kConnectCallback)) {
    a.connectCallback = cx.connectCallback;
    a.connectData = cx.connectData;
  }
  if (a.has2(w2::kTriggerRuns)) a.triggerRuns = cx.triggerRuns.get();
  if (a.has2(w2::kMode100)) a.mode100 = (cx.mode & kQzpcxMode100) ? 1 : 0;
  if (a.has2(w2::kFeatures)) a.features = cx.mode & kQzpcxFeatures;
  if (a.has2(w2::kEngineWord)) a.engineWord = cx.engineWord;
  if (a.has2(w2::kOwnersNamespace)) a.ownersNamespace = cx.ownersNamespace;
  if (a.has2(w2::kServerDebugSessions)) a.serverDebugSessions = cx.serverDebugSessions.get();
  if (a.has2(w2::kSecondHost)) a.secondHost = cx.secondHost;

  if (a.has3(w3::kSessionName | w3::kSessionNameLength))
    qzpcxgivetext(cx.sessionName, a.sessionName, a.has3(w3::kSessionName),
                 a.has3(w3::kSessionNameLength));
  if (a.has3(w3::kOwnsSessionList)) a.ownsSessionList = (cx.mode & kQzpcxOwnsSessionList) ? 1 : 0;
  if (a.has3(w3::kActive)) a.active = (cx.mode & kQzpcxActiveSession) ? 1 : 0;
  if (a.has3(w3::kSharedInterpreter))
    a.sharedInterpreter = (cx.mode & kQzpcxSharedInterpreter) ? 1 : 0;
  if (a.has3(w3::kSessionList)) a.sessionList = cx.sessionList;
  if (a.has3(w3::kQzptiName)) {
    // Made on the first request and kept; none when it cannot be made.
    if (!cx.qzptiName) {
      common::ErrorFrame quiet(env.errors());
      std::string name = qzppugkgn(env, nullptr, "QZPTI", std::nullopt);
      if (!name.empty()) cx.qzptiName = std::move(name);
    }
    a.qzptiName = cx.qzptiName ? cx.qzptiName->c_str() : nullptr;
  }
  if (a.has3(w3::kActiveSession | w3::kDefaultSession)) {
    // Both answers come from one request to the session list. A session without a list reports
    // null for each instead of failing.
    qzpclattrs cl;
    cl.mask = (a.has3(w3::kDefaultSession) ? kQzpclDefault : 0u) |
              (a.has3(w3::kActiveSession) ? kQzpclActive : 0u);
    if (cx.sessionList)
      if (common::MsgCode rc = qzpclget(env, *cx.sessionList, cl)) return rc;
    if (a.has3(w3::kDefaultSession)) a.defaultSession = cl.defaultSession;
    if (a.has3(w3::kActiveSession)) a.activeSession = cl.activeSession;
  }
  if (a.has3(w3::kCallInterface)) a.callInterface = (cx.mode & kQzpcxCallInterface) ? 1 : 0;
  if (a.has3(w3::kDbkEnv | w3::kDbkErr | w3::kService | w3::kSecondService)) {
    qzpocattrs oc;
    // All four handles are fetched together whichever was asked for, and the tests below pass on
    // just the requested ones.
    oc.mask = kQzpocEnv | kQzpocErr | kQzpocMain | kQzpocSecond;
    if (cx.connection)
      if (common::MsgCode rc = qzpocget(env, *cx.connection, oc)) return rc;
    if (a.has3(w3::kDbkEnv)) a.dbkEnv = oc.envHandle;
    if (a.has3(w3::kDbkErr)) a.dbkErr = oc.errHandle;
    if (a.has3(w3::kService)) a.service = oc.main;
    if (a.has3(w3::kSecondService)) a.secondService = oc.second;
  }
  if (a.has3(w3::kUiText1 | w3::kUiText1Length))
    qzpcxgivetext(cx.uiText1, a.uiText1, a.has3(w3::kUiText1), a.has3(w3::kUiText1Length));
  if (a.has3(w3::kUiText2 | w3::kUiText2Length))
    qzpcxgivetext(cx.uiText2, a.uiText2, a.has3(w3::kUiText2), a.has3(w3::kUiText2Length));
  if (a.has3(w3::kJavaPresent)) a.javaPresent = cx.javaPresent;
  if (a.has3(w3::kTornDown)) a.tornDown = (cx.mode & kQzpcxTornDown) ? 1 : 0;
  if (a.has3(w3::kRemoteDebugger)) a.remoteDebugger = cx.remoteDebugger;
  if (a.has3(w3::kDebugAttachHook)) a.debugAttachHook = cx.debugAttachHook;
  if (a.has3(w3::kConversionHook)) a.conversionHook = cx.conversionHook;
  if (a.has3(w3::kLibraryVersion)) a.libraryVersion = cx.libraryVersion;
  if (a.has3(w3::kTraceHook)) a.word98.traceHook = cx.traceHook;
  if (a.has3(w3::kJavaField)) a.word98.javaField = cx.java ? cx.java->field : nullptr;
  return 0;
}

// Steps run in the numbered order, not in the order of the mask bits, and nothing is undone on
// failure. A call that gives both the client word and the current host stores the client word in
// step 3, then fails in step 4, and the later steps do not run.
common::MsgCode qzpcxset(qzpcx& cx, qzpcxattrs& a) {
  common::Env& env = *cx.env;
  // 1: the engine service vector, then the tables go to the engine.
  if (a.has1(w1::kServiceVector)) {
    // Ownership passes before the engine is asked, so the session keeps the new vector even when
    // the engine refuses the tables.
    cx.serviceVector.reset(a.serviceVector);
    a.serviceVector = nullptr;  // the session owns it now
    if (common::MsgCode rc = qzpcxiupdatevecs(env, cx, nullptr)) return rc;
  }
  // 2: the engine callbacks.
  if (a.has1(w1::kCallbackVector) && a.callbackVector && cx.callbacks)
    if (common::MsgCode rc = qzpcbset(env, *cx.callbacks, *a.callbackVector)) return rc;
  // 3: plain values.
  if (a.has1(w1::kClientWord)) cx.clientWord = a.clientWord;
  if (a.has2(w2::kEngineWord)) {
    // Stored first because the update hands the engine the session, not the value. A call that
    // also sets the service vector therefore updates the engine twice.
    cx.engineWord = a.engineWord;
    if (common::MsgCode rc = qzpcxiupdatevecs(env, cx, nullptr)) return rc;
  }
  if (a.has1(w1::kUnitBeingCompiled)) cx.unitBeingCompiled = a.unitBeingCompiled;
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
  if (a.has1(w1::kStoredFormOptions)) cx.storedFormOptions = a.storedFormOptions;
  if (a.has2(w2::kHostWords)) cx.hostWords = a.hostWords;
  if (a.has2(w2::kNonNative)) cx.nonNative = a.nonNative;
  if (a.has2(w2::kConnectString)) {
    // Kept without its password, whatever the caller gave; no copy of the
    // whole text is made.
    const qzpcxtext& t = a.connectString;
    // A null text removes the property, whereas an empty one is stored as an empty string.
    if (!t.text) cx.connectString.reset();
    else
      cx.connectString = qzpcxstrippassword(a.has2(w2::kConnectStringLength)
                                                ? std::string_view(t.text, t.length)
                                                : std::string_view(t.text));
  }
  if (a.has2(w2::kConnectCallback)) {
    cx.connectCallback = a.connectCallback;
    cx.connectData = a.connectData;
  }
  // 4: the current host cannot be set.
  if (a.has1(w1::kCurrentHost)) {
    env.errors().push(kQzpcxReadOnly);
    return kQzpcxReadOnly;
  }
  // 5: the user switch.
  if (a.has2(w2::kUserName) && a.userName.text)
    if (common::MsgCode rc = switchUser(env, cx, a.userName, a.has2(w2::kUserNameLength)))
      return rc;
  // 6: mode bit 0x100 and feature bit 0x2000000 together.
  if (a.has2(w2::kMode100)) {
    // Goes through setFeatures so that the rule tying attach to compile holds here too. Step 10
    // runs later and replaces the whole group, so a call that also gives features has the last
    // word on the decoding bit, while mode bit 0x100 keeps the value set here.
    std::uint32_t features = cx.mode & kQzpcxFeatures;
    setBit(cx.mode, kQzpcxMode100, a.mode100 != 0);
    setBit(features, kQzpcxFeatureDecoding, a.mode100 != 0);
    setFeatures(cx, features);
  }
  // 7: flags.
  if (a.has1(w1::kMode4)) setBit(cx.mode, kQzpcxMode4, a.mode4 != 0);
  if (a.has1(w1::kRunsRefused)) setBit(cx.mode, kQzpcxRunsRefused, a.runsRefused != 0);
  if (a.has2(w2::kClashCheck)) setBit(cx.mode, kQzpcxClashCheck, a.clashCheck != 0);
  // 8: lists and objects, then the current unit and stored object.
  if (a.has2(w2::kProfiler)) {
    // Giving back the pointer already held must not reach reset, which would delete the object and
    // go on holding its address.
    if (a.profilerTimers != cx.profilerTimers.get()) cx.profilerTimers.reset(a.profilerTimers);
    cx.profilerWord = a.profilerWord;
  }
  if (a.has2(w2::kCurrentNamespace)) cx.currentNamespace = a.currentNamespace;
  if (a.has2(w2::kRootNamespace)) cx.rootNamespace = a.rootNamespace;
  if (a.has2(w2::kNamespaces)) copyList(cx.namespaces, a.namespaces);
  if (a.has2(w2::kKernelSessions)) copyList(cx.kernelSessions, a.kernelSessions);
  if (a.has2(w2::kCurrentUnit)) {
    cx.currentUnit = a.currentUnit;
    // The new unit is in place before anyone is told, so an observer that reads the session sees
    // it. The unit's own observers are reached only when there is a unit.
    notifyObject(env, cx, a.currentUnit, 0x80000, a.currentUnit ? &a.currentUnit->observers : nullptr,
                 0x4000);
  }
  if (a.has2(w2::kCurrentStoredObject)) {
    cx.currentStoredObject = a.currentStoredObject;
    // No observer list of the object is passed, so just the session's observers hear of this
    // change and the last argument has no effect.
    notifyObject(env, cx, a.currentStoredObject, 0x4000000, nullptr, 0x80);
  }
  if (a.has2(w2::kForeignLibraries)) copyList(cx.foreignLibraries, a.foreignLibraries);
  // 9: full mode, mode bit 0x40 (inverted), mode bit 0x80 (one way).
  if (a.has2(w2::kFullMode)) {
    // Restricting is one way within this function: 0 sets the restriction and clears every
    // feature, and a later 1 then fails with kQzpcxFullMode. On a session that was not restricted,
    // 1 turns on the whole feature group. Other values are refused.
    if (a.fullMode == 0) {
      cx.mode |= kQzpcxRestricted;
      cx.mode &= ~kQzpcxFeatures;
    } else if (a.fullMode == 1) {
      if (cx.mode & kQzpcxRestricted) {
        env.errors().push(kQzpcxFullMode);
        return kQzpcxFullMode;
      }
      cx.mode |= kQzpcxFeatures;
    } else {
      env.errors().push(kQzpcxFullModeValue);
      return kQzpcxFullModeValue;
    }
  }
  if (a.has2(w2::kMode40Clear)) {
    // Stricter than the flags of step 7, which take any nonzero value as on. The meaning is
    // inverted: 0 sets the mode bit and 1 clears it.
    if (a.mode40Clear != 0 && a.mode40Clear != 1) {
      env.errors().push(kQzpcxFlagValue);
      return kQzpcxFlagValue;
    }
    setBit(cx.mode, kQzpcxMode40, a.mode40Clear == 0);
  }
  // Only 1 has an effect. A 0 is passed over without an error and does not clear the bit.
  if (a.has2(w2::kMode80) && a.mode80 == 1) cx.mode |= kQzpcxMode80;
  if (a.has2(w2::kTriggerRuns)) copyList(cx.triggerRuns, a.triggerRuns);
  // 10: the feature group.
  if (a.has2(w2::kFeatures)) setFeatures(cx, a.features);
  // 11: the second host cannot be set.
  if (a.has2(w2::kSecondHost)) {
    env.errors().push(kQzpcxReadOnly);
    return kQzpcxReadOnly;
  }
  // 12: word 3.
  if (a.has3(w3::kSessionName))
    qzpcxtaketext(cx.sessionName, a.sessionName, a.has3(w3::kSessionNameLength));
  // Changes the session's own flag and nothing else. To make a session active call qzpclset, which
  // clears the old session's flag through this line, moves the list's pointer and then sets the
  // new flag.
  if (a.has3(w3::kActive)) setBit(cx.mode, kQzpcxActiveSession, a.active != 0);
  if (a.has3(w3::kCallInterface)) setBit(cx.mode, kQzpcxCallInterface, a.callInterface != 0);
  if (a.has3(w3::kTraceHook)) cx.traceHook = a.word98.traceHook;
  // Without a connection the handle is dropped silently, and the same goes for the second service
  // below. Both are applied before the service switch, which receives the whole record.
  if (a.has3(w3::kDbkErr) && cx.connection) {
    qzpocattrs oc;
    oc.mask = kQzpocErr;
    oc.errHandle = a.dbkErr;
    if (common::MsgCode rc = qzpocset(env, *cx.connection, oc)) return rc;
  }
  if (a.has3(w3::kSecondService) && cx.connection) {
    qzpocattrs oc;
    oc.mask = kQzpocSecond;
    oc.second = a.secondService;
    if (common::MsgCode rc = qzpocset(env, *cx.connection, oc)) return rc;
  }
  if (a.has3(w3::kService))
    if (common::MsgCode rc = qzpcxconnswitch(env, cx, a)) return rc;
  // The text bit is what triggers the change; the length bit alone does nothing in a set.
  if (a.has3(w3::kUiText1)) qzpcxtaketext(cx.uiText1, a.uiText1, a.has3(w3::kUiText1Length));
  if (a.has3(w3::kUiText2)) qzpcxtaketext(cx.uiText2, a.uiText2, a.has3(w3::kUiText2Length));
  if (a.has3(w3::kRemoteDebugger)) cx.remoteDebugger = a.remoteDebugger;
  if (a.has3(w3::kDebugAttachHook)) cx.debugAttachHook = a.debugAttachHook;
  if (a.has3(w3::kConversionHook)) cx.conversionHook = a.conversionHook;
  if (a.has3(w3::kLibraryVersion)) cx.libraryVersion = a.libraryVersion;
  if (a.has3(w3::kJavaVmHook)) cx.javaVmHook = a.word98.javaVmHook;
  return 0;
}

// A hook replaces the standard output completely, and its result goes back to the caller. Without
// a hook the result is 0.
common::MsgCode qzpcxmessage(common::Env& env, qzpcx& cx, std::string_view text) {
  if (cx.messageHook) return cx.messageHook(env, cx, text);
  qzpcxoutput(text);
  return 0;
}

common::MsgCode qzpcxnotify(common::Env& env, qzpcx& cx, void* object, std::uint32_t events) {
  if (!cx.observers) return 0;
  return cx.observers->notify(env, object, events);
}

// A hook takes over the clearing as well: it receives the flag, and nothing is cleared here on its
// behalf.
void qzpcxperrors(common::Env& env, qzpcx& cx, bool clear) {
  if (cx.errorPrintHook) cx.errorPrintHook(env, cx, clear);
  else qzperperrors(env, cx, clear);
}

// Text pair of a get: the text bit alone gives a copy, with the companion a
// copy into the caller's buffer, the companion alone the length.
void qzpcxgivetext(const std::optional<std::string>& text, qzpcxtext& slot, bool textBit,
                  bool companion) {
  // An absent text leaves the copy absent with length 0, so the copy tells a missing property from
  // an empty one. The length alone cannot, as it is 0 for both.
  if (textBit && !companion) {
    slot.copy = text;
    slot.length = text ? text->size() : 0;
  } else if (textBit) {
    auto req = common::TextRequest::intoBuffer(slot.buffer);
    common::giveText(text, req);
    slot.length = req.length;
  } else if (companion) {
    slot.length = text ? text->size() : 0;
  }
}

// Text pair of a set: NUL-terminated without the companion, counted with it;
// a null text removes the property.
void qzpcxtaketext(std::optional<std::string>& field, const qzpcxtext& slot, bool companion) {
  // Null is tested first, so a length given with it is ignored. With the companion, "DEFAULT" and
  // a length of 3 store "DEF", and the text need not end in NUL; without it, the NUL is required.
  if (!slot.text) field.reset();
  else if (companion) field.emplace(slot.text, slot.length);
  else field.emplace(slot.text);
}

}  // namespace qz
