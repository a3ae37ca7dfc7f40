// Trigger bodies and stored functions run by the engine session kept with
// each database session. A trigger runs as a block made from its body: the
// row's columns become the host variables :HVO_n (old) and :HVN_n (new),
// the event :HV_EVENT, and the WHEN condition guards the body. The trigger
// itself is compiled as written first, so its own rules and messages hold.
#include "engine/db_runners.h"
#include "engine/db_java.h"
#include "engine/db_debug.h"
#include "engine/debug.h"
#include "engine/session_packages.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "common/lexer.h"
#include "core/date_format.h"
#include "core/status.h"
#include "db/debug_link.h"
#include "db/session.h"
#include "engine/db_compiler.h"
#include "engine/db_link.h"
#include "engine/db_units.h"
#include "engine/host_values.h"
#include "engine/run.h"
#include "engine/vm.h"
#include "nls/nls.h"

namespace engine {

namespace {

int dbTypeOf(TypeKind k) {
  switch (k) {
    case TypeKind::Number:
    case TypeKind::Integer: return db::type::kNumber;
    case TypeKind::Date: return db::type::kDate;
    default: return db::type::kVarchar2;
  }
}

// The values behind the host variables of the run in progress (the
// innermost, while firings nest).
struct HostFrame {
  db::TriggerFiring* firing = nullptr;
  std::vector<TypeKind> kinds;  // per column of the firing
  bool newWritable = false;
  int event = 0;
  std::vector<vm::Value> args;
  vm::Value result;
  db::BlockCall* block = nullptr;  // a block's placeholders, by name
  std::vector<TypeKind> blockKinds;
  // What the trace of an exception leaving the run calls its outermost
  // frame, the block the run was made of: a trigger's name; for a function
  // called from SQL, whose block only makes the call, nothing (it goes).
  enum class Outer { Block, Named, Dropped } outer = Outer::Block;
  std::string outerName;
};

// The place of a block's placeholder, or -1.
int blockIndex(const HostFrame& f, std::string_view name) {
  if (!f.block) return -1;
  for (std::size_t i = 0; i < f.block->bindNames.size(); ++i)
    if (f.block->bindNames[i] == name) return static_cast<int>(i);
  return -1;
}

int dbTypeOfBind(TypeKind k) { return k == TypeKind::Raw ? db::type::kRaw : dbTypeOf(k); }

// Host variable names: HVO_n / HVN_n column n of :OLD / :NEW, HV_EVENT,
// HVA_n argument n, HVR the result.
bool indexAfter(std::string_view name, std::string_view prefix, std::size_t& at) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  at = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return false;
    at = at * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

class FrameHosts : public vm::HostValues {
 public:
  std::vector<HostFrame*> frames;
  // The host variables of code run outside any firing or call (a shared
  // engine session's own), or null.
  std::shared_ptr<vm::HostValues> outside;

  int get(std::string_view name, vm::Value& out) override {
    if (frames.empty()) return outside ? outside->get(name, out) : 6501;
    HostFrame& f = *frames.back();
    std::size_t i = 0;
    if (const int b = blockIndex(f, name); b >= 0) {
      const auto at = static_cast<std::size_t>(b);
      return dblink::valueFromDb(f.block->binds[at], dbTypeOfBind(f.blockKinds[at]), out).number;
    }
    if (name == "HV_EVENT") {
      out = vm::Value::integer(f.event);
      return 0;
    }
    if (name == "HVR") {
      out = f.result;
      return 0;
    }
    if (name == "HV_SET") {
      // The columns the UPDATE sets, as ",A,B,", NULL when not known.
      std::string list;
      if (f.firing && !f.firing->updatedColumns.empty()) {
        list = ",";
        for (const auto& c : f.firing->updatedColumns) list += nls::toUpper(c) + ',';
      }
      out = vm::Value::text(list);
      return 0;
    }
    if (indexAfter(name, "HVA_", i) && i < f.args.size()) {
      out = f.args[i];
      return 0;
    }
    const bool isOld = indexAfter(name, "HVO_", i);
    if ((isOld || indexAfter(name, "HVN_", i)) && f.firing && i < f.kinds.size()) {
      const auto& row = isOld ? f.firing->oldValues : f.firing->newValues;
      if (i >= row.size()) {
        out.setNull();
        return 0;
      }
      sql::Error e = dblink::valueFromDb(row[i], dbTypeOf(f.kinds[i]), out);
      return e.number;
    }
    return 6501;
  }

  int set(std::string_view name, const vm::Value& value) override {
    if (frames.empty()) return outside ? outside->set(name, value) : 6501;
    HostFrame& f = *frames.back();
    std::size_t i = 0;
    if (const int b = blockIndex(f, name); b >= 0) {
      db::Value out;
      if (sql::Error e = dblink::valueToDb(value, out); !e.ok()) return e.number;
      f.block->binds[static_cast<std::size_t>(b)] = std::move(out);
      return 0;
    }
    if (name == "HVR") {
      f.result = value;
      return 0;
    }
    if (indexAfter(name, "HVO_", i)) return 4085;
    if (!indexAfter(name, "HVN_", i) || !f.firing || i >= f.kinds.size()) return 6501;
    if (!f.newWritable) return 4084;
    vm::Value v = value;
    int rc = 0;
    switch (f.kinds[i]) {
      case TypeKind::Number:
      case TypeKind::Integer: rc = vm::toNumberValue(v); break;
      case TypeKind::Date: rc = vm::toDateValue(v); break;
      case TypeKind::Any: break;
      default: rc = vm::toTextValue(v); break;
    }
    if (rc != 0) return rc;
    db::Value out;
    if (sql::Error e = dblink::valueToDb(v, out); !e.ok()) return e.number;
    if (f.firing->newValues.size() < f.kinds.size()) f.firing->newValues.resize(f.kinds.size());
    f.firing->newValues[i] = std::move(out);
    return 0;
  }
};

// The types of the host variables of one block while it compiles.
class CompileHosts : public HostVariables {
 public:
  std::map<std::string, TypeKind, std::less<>> kinds;
  bool find(std::string_view name, TypeKind& kind) override {
    auto it = kinds.find(name);
    if (it == kinds.end()) return false;
    kind = it->second;
    return true;
  }
};

struct Prepared {
  std::string source;  // what it was made from
  const vm::Proto* main = nullptr;
  std::vector<TypeKind> kinds;
  // A stored function's call: per argument, whether the parameter it goes
  // to is a DATE (SQL hands dates over as text in their stored form).
  std::vector<bool> dateParams;
};

// The engine session of one database session: its own, or one the caller
// shares (shareEngineSession), whose units and package state the stored
// code then uses too.
class SessionEngine {
 public:
  explicit SessionEngine(db::Session& database)
      // Not owning: this lives inside the database session and dies with it.
      : database_(std::shared_ptr<void>(), &database) {
    reset();
  }
  SessionEngine(db::Session& database, vm::Session& engine, dblink::CatalogUnits& units,
                std::shared_ptr<vm::HostValues> outside)
      : database_(std::shared_ptr<void>(), &database), vm_(&engine), units_(&units) {
    hosts_ = std::make_shared<FrameHosts>();
    hosts_->outside = std::move(outside);
    vm_->setHostValues(hosts_);
    registerDatabaseJavaNatives(*vm_, *database_);
  }
  ~SessionEngine() {
    // A shared engine session outlives this database session.
    if (!ownVm_ && vm_) withdrawDatabaseJavaNatives(*vm_);
    ownUnits_.reset();
    ownVm_.reset();
  }

  // Starts afresh, package state too, when a loaded unit changed in the
  // catalog or was compiled again (never while a
  // run of this session is in progress, nor for a shared engine session,
  // whose owner keeps its units). Within one write transaction the
  // catalog stands still (DDL ends the transaction, other sessions wait for
  // its lock), so it is read once per transaction there.
  void refresh() {
    if (depth_ != 0 || !ownVm_) return;
    const bool writing = database_->inTransaction();
    if (writing && checkedIn_ == database_->transactionNumber()) return;
    if (units_->stale()) reset();
    checkedIn_ = writing ? database_->transactionNumber() : 0;
  }

  vm::Session* engine() const { return vm_; }
  db::Status fire(db::TriggerFiring& firing);
  db::Status call(const db::RoutineCall& call, db::Value& result);
  db::Status block(db::BlockCall& block);

 private:
  void reset() {
    prepared_.clear();
    ownUnits_.reset();
    packages_ = {};
    ownVm_ = std::make_unique<vm::Session>();
    vm_ = ownVm_.get();
    packages_ = sessionPackages(*vm_, database_);
    hosts_ = std::make_shared<FrameHosts>();
    vm_->setSqlConnection(dblink::connectionOver(database_));
    vm_->setHostValues(hosts_);
    vm_->setUserName(database_->user());
    registerDatabaseJavaNatives(*vm_, *database_);
    // Stored code of other owners is opaque to the session's debugger
    // unless the session user holds the debugging privilege (read as that
    // user, not as the owner whose code is running).
    db::Session* user = database_.get();
    vm::setDebugReach(*vm_, [user](std::string_view) {
      const db::Session::ActingUser asSessionUser(*user, {});
      return user->hasSystemPrivilege(db::kDebugAnySession);
    });
    // A stored run ends when the statement that runs it is told to end.
    db::Session* database = database_.get();
    vm::setInterruptCheck(*vm_, [database] {
      return database->interruptRequested() ? vm::Interrupt::Abort : vm::Interrupt::None;
    });
    ownUnits_ = std::make_unique<dblink::CatalogUnits>(database_, *vm_, packages_.units);
    units_ = ownUnits_.get();
  }
  db::Status prepareTrigger(const db::TriggerFiring& firing, Prepared*& out);
  // Compiles and loads a block; 0 or a failure with the first message. A
  // trigger's block is stored code of `owner`, whose rights its SQL runs with.
  db::Status loadBlock(const std::string& text, CompileHosts& hosts, int failNumber, const std::string& failText,
                       const vm::Proto*& main, std::shared_ptr<const CheckedUnit>* checked = nullptr,
                       const std::string& owner = {}, const std::string& name = {});
  db::Status run(const vm::Proto* main, HostFrame& frame);
  // The date format the database session set (ALTER SESSION), which its
  // stored code converts dates with.
  const core::DateFormat& sessionDateFormat() {
    std::string mask = database_->setting("NLS_DATE_FORMAT");
    if (mask != dateMask_) {
      auto f = core::DateFormat::compile(mask);
      dateFormat_ = f ? std::move(f.value()) : core::DateFormat::defaultFormat();
      dateMask_ = std::move(mask);
    }
    return dateFormat_;
  }
  // Hands the stops of this engine session to `debugger` while it is attached.
  void watchStops(const std::shared_ptr<ServerDebugger>& debugger) {
    vm::Session* engine = vm_;
    vm::setDebugHook(*vm_, [debugger, engine](const vm::StopEvent& ev) {
      if (debugger->attached())
        debugger->stopped(*engine, ev);
      else
        ev.run->setFlags(0);
    });
  }

  std::shared_ptr<db::Session> database_;
  std::unique_ptr<vm::Session> ownVm_;  // null for a shared engine session
  vm::Session* vm_ = nullptr;
  std::shared_ptr<FrameHosts> hosts_;
  std::unique_ptr<dblink::CatalogUnits> ownUnits_;
  dblink::CatalogUnits* units_ = nullptr;
  SessionPackages packages_;  // the built-in packages of an own engine session
  std::map<std::string, Prepared> prepared_;
  int depth_ = 0;
  std::uint64_t checkedIn_ = 0;  // the write transaction refresh() last read the catalog in
  std::string dateMask_;  // what dateFormat_ was compiled from ("" the default)
  core::DateFormat dateFormat_ = core::DateFormat::defaultFormat();
};

SessionEngine& engineOf(db::Session& database) {
  std::shared_ptr<void>& slot = database.attachment();
  if (!slot) slot = std::make_shared<SessionEngine>(database);
  return *static_cast<SessionEngine*>(slot.get());
}

db::Status SessionEngine::loadBlock(const std::string& text, CompileHosts& hosts, int failNumber,
                                    const std::string& failText, const vm::Proto*& main,
                                    std::shared_ptr<const CheckedUnit>* checked, const std::string& owner,
                                    const std::string& name) {
  CompileOptions options;
  options.describer = &units_->describer();
  options.hosts = &hosts;
  options.extensions = packages_.extensions;
  units_->takeInvalidNote();
  CompileResult r = compileUnit({}, text, {}, options, units_);
  if (r.hasErrors() || !r.unit) {
    // A call of a stored unit that is INVALID fails for that reason, which
    // the unit's own errors explain.
    std::string first = units_->takeInvalidNote();
    for (const Diagnostic& d : r.diagnostics) {
      if (first.empty() && d.isError()) {
        first = formatDiagnostic(d);
        break;
      }
    }
    return {failNumber, failText + (first.empty() ? std::string() : ": " + first)};
  }
  std::string error;
  main = owner.empty() ? vm_->load(r.unit, error) : vm_->loadStored(r.unit, owner, error, name);
  if (!error.empty() || !main) return {failNumber, failText + ": " + error};
  if (checked) *checked = r.unit;
  return {};
}

// Runs of stored code nested through SQL (functions called in the SQL of
// functions, triggers fired by the DML of triggers) at most.
constexpr int kMaxNestedRuns = 50;

// The database's error carries its number already: the engine's message
// goes without its "PFX-nnnnn: " head, which whoever reports it adds once.
std::string withoutHead(std::string message, int number) {
  const std::size_t colon = message.find(": ");
  const std::size_t dash = message.find('-');
  if (dash == std::string::npos || colon == std::string::npos || dash > colon) return message;
  const std::string_view digits = std::string_view(message).substr(dash + 1, colon - dash - 1);
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return message;
    n = n * 10 + (c - '0');
  }
  if (!digits.empty() && n == number) message.erase(0, colon + 2);
  return message;
}

db::Status SessionEngine::run(const vm::Proto* main, HostFrame& frame) {
  // Each run here is nested in the SQL statement that started it, and each
  // level of statement and run takes the thread's own stack: stored code
  // calling itself through SQL ends at this bound instead of overflowing it.
  if (depth_ >= kMaxNestedRuns)
    return {6500, "storage error (recursion too deep: " + std::to_string(depth_) +
                      " levels of stored code nested through SQL)"};
  hosts_->frames.push_back(&frame);
  ++depth_;
  // An attached debugger takes the stops of an own engine session (a shared
  // one is debugged by its owner).
  std::shared_ptr<ServerDebugger> debugger = ownVm_ ? serverDebuggerOf(*database_) : nullptr;
  // Kept whole through the run: ALTER SESSION inside it changes the
  // format of the next run.
  const core::DateFormat format = sessionDateFormat();
  const vm::DateFormatScope dates(format);
  vm::RunContext* run = vm_->createRun(main, {}, debugger != nullptr);
  if (debugger) {
    watchStops(debugger);
    run->setFlags(vm::kStepInto | vm::kStopOnException);
  }
  vm::RunResult r = vm_->resume(*run);
  // A stop the debugger did not take (none attached any more) suspends the
  // run: it goes on without stops.
  while (r.state == vm::RunState::Suspended || r.state == vm::RunState::SuspendedBySend) {
    run->setFlags(0);
    r = vm_->resume(*run);
  }
  const bool reset = run->status() == vm::RunStatus::Aborted;
  if (debugger) debugger->ended(*run);
  vm_->freeRun(run);
  --depth_;
  hosts_->frames.pop_back();
  if (depth_ == 0 && debugger) vm::setDebugHook(*vm_, nullptr);
  // Whoever reports the failure names the frames it left (hvsql, a client's stub).
  if (r.state == vm::RunState::Unhandled) {
    std::vector<db::Session::ErrorFrame> frames;
    for (const vm::TraceEntry& t : r.trace) frames.push_back({t.unit, t.line});
    if (!frames.empty() && frames.back().unit.empty()) {
      if (frame.outer == HostFrame::Outer::Named) frames.back().unit = frame.outerName;
      if (frame.outer == HostFrame::Outer::Dropped && frames.size() > 1) frames.pop_back();
    }
    database_->setErrorTrace(std::move(frames));
  } else if (depth_ == 0) {
    (void)database_->takeErrorTrace();
  }
  if (r.state == vm::RunState::Finished) return {};
  if (reset && database_->interrupted()) return db::fail(db::err::kCancelled);
  if (reset) return {vm::kRunAborted, "the run was reset by its debugger"};
  if (r.state == vm::RunState::Unhandled) {
    // The two the host variables raise carry no text of the engine's own.
    if (r.number == 4084) return {4084, "cannot change NEW values for this trigger type"};
    if (r.number == 4085) return {4085, "cannot change the value of an OLD reference variable"};
    return {r.number != 0 ? r.number : 6510, withoutHead(r.message, r.number)};
  }
  return {6502, r.message.empty() ? std::string("the run failed") : r.message};
}

// --- triggers -------------------------------------------------------------

bool sameName(std::string_view written, bool quoted, std::string_view name) {
  if (quoted) return written == name;
  return nls::toUpper(written) == nls::toUpper(name);
}

// The column index of a name as written (quoted or not), or -1.
int columnIndex(const std::vector<std::string>& columns, std::string_view written, bool quoted) {
  if (quoted && written.size() >= 2 && written.front() == '"') written = written.substr(1, written.size() - 2);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (quoted ? columns[i] == written : nls::toUpper(columns[i]) == nls::toUpper(written))
      return static_cast<int>(i);
  }
  return -1;
}

// Rewrites correlation references in text[from, to) into host variables:
// :NEW.col (and, with `bare`, NEW.col) becomes :HVN_n. Also tells whether
// INSERTING, UPDATING or DELETING appear.
std::string rewriteRefs(std::string_view text, std::size_t from, std::size_t to, const db::TriggerFiring& f,
                        bool bare, bool& predicates) {
  std::string out;
  common::ScanOptions so;
  so.from = from;
  common::Lexer lx(text, so);
  std::vector<common::Token> toks;
  for (common::Token t = lx.next(); t.tok != common::Tok::None && t.offset < to; t = lx.next()) toks.push_back(t);
  std::size_t at = from;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const common::Token& t = toks[i];
    std::string_view word = lx.text(t);
    if (t.tok == common::Tok::Identifier) {
      const std::string up = nls::toUpper(word);
      if (up == "INSERTING" || up == "UPDATING" || up == "DELETING") predicates = true;
    }
    const bool host = t.tok == common::Tok::Bind;
    const bool name = bare && common::isNameLike(t.tok) &&
                      (i == 0 || toks[i - 1].tok != common::Tok::Period);
    if (!(host || name) || i + 2 >= toks.size() || toks[i + 1].tok != common::Tok::Period) continue;
    std::string_view corr = host ? word.substr(1) : word;
    bool quoted = t.quoted || t.tok == common::Tok::QuotedName;
    if (quoted && corr.size() >= 2 && corr.front() == '"') corr = corr.substr(1, corr.size() - 2);
    bool isNew = sameName(corr, quoted, f.newName);
    bool isOld = !isNew && sameName(corr, quoted, f.oldName);
    if (!isNew && !isOld) continue;
    const common::Token& col = toks[i + 2];
    if (!common::isNameLike(col.tok)) continue;
    const int idx = columnIndex(f.columns, lx.text(col), col.tok == common::Tok::QuotedName);
    if (idx < 0) continue;
    out.append(text.substr(at, t.offset - at));
    out.append(isNew ? ":HVN_" : ":HVO_").append(std::to_string(idx));
    at = col.end();
    i += 2;
  }
  out.append(text.substr(at, to - at));
  return out;
}

constexpr std::string_view kPredicates =
    "FUNCTION INSERTING RETURN BOOLEAN IS BEGIN RETURN :HV_EVENT = 1; END; "
    "FUNCTION UPDATING(COL VARCHAR2 := NULL) RETURN BOOLEAN IS BEGIN RETURN :HV_EVENT = 2 AND "
    "(COL IS NULL OR :HV_SET IS NULL OR INSTR(:HV_SET, ',' || UPPER(COL) || ',') > 0); END; "
    "FUNCTION DELETING RETURN BOOLEAN IS BEGIN RETURN :HV_EVENT = 3; END; ";

db::Status SessionEngine::prepareTrigger(const db::TriggerFiring& f, Prepared*& out) {
  const std::string key = f.owner + '.' + f.name;
  std::string stamp = f.source;
  stamp.push_back('\0');
  stamp += f.whenClause;
  for (const auto& c : f.columns) stamp.append("\0", 1).append(c);
  auto it = prepared_.find(key);
  if (it != prepared_.end() && it->second.source == stamp) {
    out = &it->second;
    return {};
  }
  const std::string invalid = "trigger '" + key + "' is invalid and failed re-validation";
  // The trigger's names are its owner's, whoever's statement fires it.
  const db::Session::ActingUser owned(*database_, f.owner);
  Prepared p;
  p.source = stamp;
  // The columns' types, for conversions both ways.
  std::vector<ColumnInfo> described;
  units_->describer().describe(f.tableOwner, f.table, described);
  for (const auto& c : f.columns) {
    TypeKind k = TypeKind::Any;
    for (const auto& d : described) {
      if (nls::toUpper(d.name) == nls::toUpper(c)) k = d.kind;
    }
    p.kinds.push_back(k);
  }
  // The trigger as written, for its own rules (no COMMIT, known columns).
  {
    CompileOptions options;
    options.storedUnit = true;
    options.describer = &units_->describer();
    CompileResult r = compileUnit({}, f.source, {}, options, units_);
    if (r.hasErrors() || !r.unit) {
      for (const Diagnostic& d : r.diagnostics) {
        if (d.isError()) return {4098, invalid + ": " + formatDiagnostic(d)};
      }
      return {4098, invalid};
    }
  }
  // The body: from the first DECLARE or BEGIN outside parentheses.
  common::Lexer lx(f.source);
  std::size_t bodyAt = std::string::npos;
  std::uint32_t bodyLine = 1;
  int depth = 0;
  for (common::Token t = lx.next(); t.tok != common::Tok::None; t = lx.next()) {
    if (t.tok == common::Tok::LParen) ++depth;
    if (t.tok == common::Tok::RParen) --depth;
    if (depth == 0 && (t.tok == common::Tok::KwDeclare || t.tok == common::Tok::KwBegin)) {
      bodyAt = t.offset;
      bodyLine = t.line;
      break;
    }
  }
  if (bodyAt == std::string::npos) return {4098, invalid + ": no body"};
  bool predicates = false;
  const std::string body = rewriteRefs(f.source, bodyAt, f.source.size(), f, false, predicates);
  std::string when;
  if (!f.whenClause.empty()) when = rewriteRefs(f.whenClause, 0, f.whenClause.size(), f, true, predicates);
  std::string text = predicates ? "DECLARE " + std::string(kPredicates) : std::string();
  text += "BEGIN ";
  if (!when.empty()) text += "IF (" + when + ") THEN ";
  // The body keeps its line numbers in the trigger's text.
  text.append(bodyLine > 1 ? bodyLine - 1 : 1, '\n');
  // The block's own end shares the body's last line, so that a step out of
  // the body's last statement stops at the trigger's END, not at a line
  // the trigger has not; a comment there ends only at its line's end.
  std::string_view kept(body);
  while (!kept.empty() && std::isspace(static_cast<unsigned char>(kept.back()))) kept.remove_suffix(1);
  const std::size_t lastLine = kept.rfind('\n');
  const bool comment = kept.find("--", lastLine == std::string_view::npos ? 0 : lastLine) != std::string_view::npos;
  text += kept;
  text += comment ? "\n" : " ";
  text += when.empty() ? "END;\n" : "END IF; END;\n";
  CompileHosts hosts;
  hosts.kinds["HV_EVENT"] = TypeKind::Number;
  hosts.kinds["HV_SET"] = TypeKind::Varchar;
  for (std::size_t i = 0; i < p.kinds.size(); ++i) {
    hosts.kinds["HVO_" + std::to_string(i)] = p.kinds[i];
    hosts.kinds["HVN_" + std::to_string(i)] = p.kinds[i];
  }
  // The body's stops and frames name the trigger.
  if (db::Status st = loadBlock(text, hosts, 4098, invalid, p.main, nullptr, f.owner, f.name); !st) return st;
  out = &(prepared_[key] = std::move(p));
  return {};
}

db::Status SessionEngine::fire(db::TriggerFiring& firing) {
  refresh();
  Prepared* p = nullptr;
  if (db::Status st = prepareTrigger(firing, p); !st) return st;
  HostFrame frame;
  frame.firing = &firing;
  frame.kinds = p->kinds;
  frame.newWritable = firing.forEachRow && firing.timing == db::TriggerTiming::Before &&
                      firing.event != db::TriggerEvent::Delete;
  frame.event = firing.event == db::TriggerEvent::Insert ? 1 : firing.event == db::TriggerEvent::Update ? 2 : 3;
  frame.outer = HostFrame::Outer::Named;
  frame.outerName = firing.name;
  return run(p->main, frame);
}

// --- stored functions -----------------------------------------------------

// A name for Halvec text: plain when it reads the same unquoted.
std::string nameText(std::string_view n) {
  bool plain = !n.empty() && n[0] >= 'A' && n[0] <= 'Z';
  for (char c : n) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#')) plain = false;
  }
  if (plain) return std::string(n);
  std::string out = "\"";
  for (char c : n) {
    if (c == '"') return {};  // cannot be written
    out.push_back(c);
  }
  return out + '"';
}

TypeKind kindOf(const db::Value& v) {
  if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) ||
      std::holds_alternative<core::Number>(v))
    return TypeKind::Number;
  if (std::holds_alternative<db::Bytes>(v)) return TypeKind::Raw;
  if (std::holds_alternative<std::string>(v)) return TypeKind::Varchar;
  return TypeKind::Any;
}

// The function a call block calls: the first call in its tree of a
// subprogram, or null.
const Symbol* calledFunction(const CheckedUnit& unit, const Node* n) {
  for (; n; n = n->next) {
    if (n->kind == NodeKind::Call)
      if (const Symbol* s = unit.symbolOf(n); s && s->isSubprogram()) return s;
    if (const Symbol* s = calledFunction(unit, n->first)) return s;
  }
  return nullptr;
}

// Which of `count` arguments go to DATE parameters of the function called.
std::vector<bool> dateParameters(const CheckedUnit& unit, std::size_t count) {
  std::vector<bool> out(count, false);
  const Symbol* f = unit.tree ? calledFunction(unit, unit.tree->root) : nullptr;
  if (!f) return out;
  for (std::size_t i = 0; i < count && i < f->params.size(); ++i) {
    const Type* t = f->params[i].type;
    out[i] = t && t->kind == TypeKind::Date;
  }
  return out;
}

db::Status SessionEngine::call(const db::RoutineCall& c, db::Value& result) {
  refresh();
  // The call is compiled in the schema of the code that makes it (stored
  // code of another owner calling through SQL, or the session user).
  const std::string caller = database_->currentUser();
  std::string key = "CALL " + caller + ' ' + c.owner + '.' + c.package + '.' + c.name;
  std::vector<TypeKind> kinds;
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    // A DATE of SQL is a date for overload resolution, as in a block.
    const bool date = i < c.dates.size() && c.dates[i];
    kinds.push_back(date ? TypeKind::Date : kindOf(c.args[i]));
    key += '/' + std::to_string(static_cast<int>(kinds.back()));
  }
  auto it = prepared_.find(key);
  if (it == prepared_.end()) {
    std::string callee;
    if (c.owner != caller) callee = nameText(c.owner) + '.';
    if (!c.package.empty()) callee += nameText(c.package) + '.';
    callee += nameText(c.name);
    std::string text = "BEGIN :HVR := " + callee;
    CompileHosts hosts;
    hosts.kinds["HVR"] = TypeKind::Any;
    if (!c.args.empty()) {
      text += '(';
      for (std::size_t i = 0; i < c.args.size(); ++i) {
        if (i) text += ", ";
        text += ":HVA_" + std::to_string(i);
        hosts.kinds["HVA_" + std::to_string(i)] = kinds[i];
      }
      text += ')';
    }
    text += "; END;";
    Prepared p;
    const std::string what = (c.owner.empty() ? std::string() : c.owner + '.') +
                             (c.package.empty() ? std::string() : c.package + '.') + c.name;
    std::shared_ptr<const CheckedUnit> checked;
    if (db::Status st = loadBlock(text, hosts, 6550, "cannot call " + what, p.main, &checked); !st) return st;
    p.dateParams = dateParameters(*checked, c.args.size());
    it = prepared_.emplace(key, std::move(p)).first;
  }
  HostFrame frame;
  frame.outer = HostFrame::Outer::Dropped;
  const std::vector<bool>& dates = it->second.dateParams;
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    vm::Value v;
    // A date of SQL reaches a DATE parameter as the date it stands for;
    // other text is read in the session's date format, and text that is no
    // date there is SQL's date conversion error, as in a comparison.
    if (kinds[i] == TypeKind::Varchar && i < dates.size() && dates[i] && !db::isNull(c.args[i])) {
      if (!dblink::valueFromDb(c.args[i], db::type::kDate, v).ok()) {
        if (sql::Error e = dblink::valueFromDb(c.args[i], db::type::kVarchar2, v); !e.ok()) return {e.number, e.text};
        auto d = sessionDateFormat().parse(v.str(), core::Date::now());
        if (!d) {
          const int n = core::dateErrorNumber(d.status());
          return {n ? n : 1821, std::string("date conversion: ") + core::statusText(d.status())};
        }
        v = vm::Value::ofDate(d.value());
      }
      frame.args.push_back(std::move(v));
      continue;
    }
    const int type = kinds[i] == TypeKind::Number ? db::type::kNumber
                     : kinds[i] == TypeKind::Date ? db::type::kDate : db::type::kVarchar2;
    if (sql::Error e = dblink::valueFromDb(c.args[i], type, v); !e.ok()) return {e.number, e.text};
    frame.args.push_back(std::move(v));
  }
  if (db::Status st = run(it->second.main, frame); !st) return st;
  if (sql::Error e = dblink::valueToDb(frame.result, result); !e.ok()) return {e.number, e.text};
  return {};
}

// --- anonymous blocks and CALL ---------------------------------------------

// The block a CALL statement stands for: CALL name(args) INTO :r becomes
// BEGIN :r := name(args); END;. Empty when the text is no CALL.
std::string blockOfCall(std::string_view text) {
  // A comment may come before CALL (a script's note on the statement).
  common::ScanOptions so;
  so.comments = false;
  common::Lexer lx(text, so);
  common::Token first = lx.next();
  if (first.tok != common::Tok::KwCall) return {};
  std::size_t from = first.end(), to = text.size(), into = std::string::npos, target = 0;
  int depth = 0;
  for (common::Token t = lx.next(); t.tok != common::Tok::None; t = lx.next()) {
    if (t.tok == common::Tok::LParen) ++depth;
    if (t.tok == common::Tok::RParen) --depth;
    if (t.tok == common::Tok::Semicolon && depth == 0) {
      to = std::min(to, static_cast<std::size_t>(t.offset));
      break;
    }
    if (t.tok == common::Tok::KwInto && depth == 0 && into == std::string::npos) {
      into = t.offset;
      target = t.end();
    }
  }
  const std::string callee(text.substr(from, std::min(into, to) - from));
  if (into == std::string::npos) return "BEGIN " + callee + "; END;";
  return "BEGIN " + std::string(text.substr(target, to - target)) + " := " + callee + "; END;";
}

db::Status SessionEngine::block(db::BlockCall& b) {
  refresh();
  std::string text = b.call ? blockOfCall(b.text) : b.text;
  if (text.empty()) return {900, "CALL needs the name of a routine"};
  // The block's last END needs its semicolon, which a statement may leave off.
  {
    common::Lexer lx(text);
    common::Tok last = common::Tok::None;
    for (common::Token t = lx.next(); t.tok != common::Tok::None; t = lx.next()) last = t.tok;
    if (last != common::Tok::Semicolon) text += ';';
  }
  HostFrame frame;
  frame.block = &b;
  // Names in the block are the current user's (a block stored code runs
  // through EXEC_SQL is its owner's).
  std::string key = "BLOCK " + database_->currentUser() + ' ' + text;
  CompileHosts hosts;
  for (std::size_t i = 0; i < b.bindNames.size(); ++i) {
    const TypeKind k = i < b.binds.size() ? kindOf(b.binds[i]) : TypeKind::Any;
    frame.blockKinds.push_back(k);
    hosts.kinds[b.bindNames[i]] = k;
    key += '/' + std::to_string(static_cast<int>(k));
  }
  if (b.binds.size() < b.bindNames.size()) b.binds.resize(b.bindNames.size());
  auto it = prepared_.find(key);
  if (it == prepared_.end()) {
    Prepared p;
    if (db::Status st = loadBlock(text, hosts, 6550, "the block does not compile", p.main); !st) return st;
    it = prepared_.emplace(key, std::move(p)).first;
  }
  return run(it->second.main, frame);
}

class TriggerRunner : public db::TriggerRunner {
 public:
  db::Status fire(db::Session& session, db::TriggerFiring& firing) override {
    return engineOf(session).fire(firing);
  }
};

class RoutineRunner : public db::RoutineRunner {
 public:
  db::Status call(db::Session& session, const db::RoutineCall& call, db::Value& result) override {
    return engineOf(session).call(call, result);
  }
};

class BlockRunner : public db::BlockRunner {
 public:
  db::Status run(db::Session& session, db::BlockCall& block) override { return engineOf(session).block(block); }
};

}  // namespace

void shareEngineSession(db::Session& database, vm::Session& engine, dblink::CatalogUnits& units,
                        std::shared_ptr<vm::HostValues> outside) {
  database.attachment() = std::make_shared<SessionEngine>(database, engine, units, std::move(outside));
}

vm::Session* databaseEngineSession(db::Session& database) {
  const std::shared_ptr<void>& slot = database.attachment();
  return slot ? static_cast<SessionEngine*>(slot.get())->engine() : nullptr;
}

std::shared_ptr<db::BlockRunner> makeDatabaseBlockRunner() { return std::make_shared<BlockRunner>(); }
std::shared_ptr<db::TriggerRunner> makeDatabaseTriggerRunner() { return std::make_shared<TriggerRunner>(); }
std::shared_ptr<db::RoutineRunner> makeDatabaseRoutineRunner() { return std::make_shared<RoutineRunner>(); }

void installDatabaseRunners() {
  installDatabaseCompiler();
  db::installTriggerRunner(makeDatabaseTriggerRunner());
  db::installRoutineRunner(makeDatabaseRoutineRunner());
  db::installBlockRunner(makeDatabaseBlockRunner());
}

}  // namespace engine
