// QNT_QZ's native table: row 0 compares versions, rows 1 to 27 take one
// dictionary row each from the package body and hand it to a row sink or
// write it into the record the entry was given.
#include "dbobjects/qzddeicd.h"

#include <algorithm>

#include <mutex>

#include "db/version.h"
#include "dbobjects/qzddekind.h"
#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltsession.h"

namespace qz {

namespace {

using builtin::HandleId;
using builtin::HandleKind;
using engine::native::NativeCall;

// One ICD call: reads the arguments in order, and raises 302000 at the end
// when anything failed.
class Icd {
 public:
  // The arguments are read strictly by position: each reader below moves next_ on by one, so the
  // order of reads in a row function must match the order of the entry's parameters.
  explicit Icd(NativeCall& call) : call_(call), args_(call), packages_(builtin::PackageSession::of(call)) {}

  // A text that cannot be read comes back empty, and the position still moves on, so the later
  // arguments stay aligned.
  std::string text() {
    std::string s;
    if (!args_.text(next_++, s)) s.clear();
    return s;
  }
  // NULL reads as 0.
  std::int32_t integer() {
    std::int32_t v = 0;
    args_.integer(next_++, v);
    return v;
  }
  // NULL and a number that does not fit 64 bits both give 0; neither sets failed_.
  std::int64_t wide() {
    core::Number n;
    if (!args_.number(next_++, n)) return 0;
    auto v = n.toInt64();
    return v.ok() ? v.value() : 0;
  }
  // The object of a checked id of that kind; null (and the call failed)
  // for an id that names no such object, or for NULL unless allowed.
  template <class T>
  T* object(HandleKind kind, bool nullAllowed = false) {
    // Even where NULL is allowed, an id that is present must name an object of this kind. A
    // failure is only noted here, so the row reads on and must not use the pointer before ok() has
    // been checked.
    HandleId id = 0;
    if (!args_.handle(next_++, id)) {
      if (!nullAllowed) failed_ = true;
      return nullptr;
    }
    T* p = packages_.handles().get<T>(id, kind);
    if (!p) failed_ = true;
    return p;
  }
  // A datatype handed over: taken out of the table (null for NULL).
  std::unique_ptr<qzptd> datatype() {
    // Taking the id out passes ownership to the row, so the same id cannot be used a second time.
    // NULL is not a failure here, whereas an unknown id is.
    HandleId id = 0;
    if (!args_.handle(next_++, id)) return nullptr;
    std::shared_ptr<void> box = packages_.handles().take(id, HandleKind::Datatype);
    if (!box) {
      failed_ = true;
      return nullptr;
    }
    // The table holds a shared box around a unique_ptr, as makeDatatype puts it there. Moving out
    // of the box leaves it empty, so its release does not free the descriptor.
    return std::move(*static_cast<std::unique_ptr<qzptd>*>(box.get()));
  }
  // Passes over an argument the row does not need, without reading it, so that the next read finds
  // its own.
  void skip() { ++next_; }
  std::size_t position() const { return next_; }

  // Covers both failures noted here and errors that reading the arguments raised on the call
  // itself.
  bool ok() const { return !failed_ && call_.raised() == 0; }
  // Ends the call: a non-zero result or any earlier failure raises 302000.
  void finish(int rc) {
    if (rc != 0 || !ok()) call_.raise(kQzddeRowFailed);
  }

  NativeCall& call() { return call_; }
  builtin::Args& args() { return args_; }
  builtin::PackageSession& packages() { return packages_; }

 private:
  NativeCall& call_;
  builtin::Args args_;
  builtin::PackageSession& packages_;
  // Index of the next argument to read, counted from 0.
  std::size_t next_ = 0;
  bool failed_ = false;
};

// The row sink and context of a listing row (arguments 0 and 1).
struct Listing {
  // The sink is required; the context may be null and is handed to the sink as it is.
  qzddesink* sink;
  qzddecontext* context;
};
// Takes arguments 0 and 1, so it must run before any other read, and a listing row's own values
// start at argument 2.
Listing listing(Icd& icd) {
  Listing l{icd.object<qzddesink>(HandleKind::RowCallback), nullptr};
  l.context = icd.object<qzddecontext>(HandleKind::RowContext, true);
  return l;
}

// Runs a row that reads its values first and then calls `use` when all of
// them were read.
template <class F>
void rowCall(Icd& icd, F&& use) {
  // This check keeps `use` from going through a null sink or target: the row functions fetch their
  // pointers without testing them and rely on it.
  if (!icd.ok()) {
    icd.finish(1);
    return;
  }
  icd.finish(use());
}

// Argument 0 is the version text and argument 1 receives the BOOLEAN: true when the server is at
// that version or later. A text without any digit fails the call instead of being compared.
void versionCompare(NativeCall& call) {
  Icd icd(call);
  const std::string v = icd.text();
  if (v.find_first_of("0123456789") == std::string::npos) {
    icd.finish(1);
    return;
  }
  icd.args().setBoolean(1, db::serverVersion() >= db::packVersion(v));
}

void owner(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text();
  rowCall(icd, [&] { return l.sink->owner(l.context, name); });
}

// The declarators of one declaration are evaluated from left to right, so owner, name, type and
// status are arguments 2 to 5. Only a status of exactly 1 gives true.
void unit(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string owner = icd.text(), name = icd.text();
  const std::int32_t type = icd.integer(), status = icd.integer();
  rowCall(icd, [&] { return l.sink->unit(l.context, {owner, name, qzddeobjkind(type), status == 1}); });
}

void javaUnit(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string owner = icd.text(), object = icd.text(), longName = icd.text();
  const std::int32_t type = icd.integer(), status = icd.integer();
  const std::string modText = icd.text();
  const std::int32_t mods = icd.integer(), props = icd.integer();
  rowCall(icd, [&] {
    return l.sink->javaUnit(l.context, {owner, object, longName, qzddeobjkind(type), status == 1, modText, mods, props});
  });
}

// Rows that fill a stored unit take the record as argument 0 and have no context, so their values
// start at argument 1.
void unitStatus(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::int32_t status = icd.integer();
  rowCall(icd, [&] { return u->setStatus(status == 1); });
}

void superclass(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string name = icd.text();
  rowCall(icd, [&] { return u->setSuperclass(name); });
}

void modifiers(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string text = icd.text();
  const std::int32_t mods = icd.integer(), props = icd.integer();
  // Only the lowest bit of props counts: 3 gives true, 2 gives false.
  rowCall(icd, [&] { return u->setModifiers(text, mods, (props & 1) != 0); });
}

void resolver(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string text = icd.text();
  rowCall(icd, [&] { return u->setResolver(text); });
}

// Adds one line per call, so the source is built up in the order in which the package body sends
// the lines.
void sourceLine(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string line = icd.text();
  rowCall(icd, [&] { return u->appendSource(line); });
}

void compileError(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::int32_t line = icd.integer(), column = icd.integer();
  const std::string text = icd.text();
  rowCall(icd, [&] { return u->appendError(line, column, text); });
}

void referencedUnit(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string owner = icd.text(), name = icd.text();
  const std::int32_t type = icd.integer(), direction = icd.integer();
  rowCall(icd, [&] { return u->appendUnit(owner, name, qzddeobjkind(type), direction); });
}

void superinterface(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string name = icd.text();
  rowCall(icd, [&] { return u->appendSuperinterface(name); });
}

void field(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string name = icd.text(), type = icd.text(), further = icd.text(), modText = icd.text();
  const std::int32_t mods = icd.integer(), flags = icd.integer();
  rowCall(icd, [&] { return u->appendField({name, type, further, modText, mods, flags}); });
}

// Takes the same first six values as a field, then the parameter and exception texts, which are
// passed on unparsed.
void method(NativeCall& call) {
  Icd icd(call);
  auto* u = icd.object<qzddeunittarget>(HandleKind::StoredUnit);
  const std::string name = icd.text(), type = icd.text(), further = icd.text(), modText = icd.text();
  const std::int32_t mods = icd.integer(), flags = icd.integer();
  const std::string params = icd.text(), excepts = icd.text();
  rowCall(icd, [&] { return u->appendMethod({name, type, further, modText, mods, flags, params, excepts}); });
}

// All seven values arrive as texts; the type, event and status words are turned into constants and
// a flag only after every read has succeeded.
void trigger(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string owner = icd.text(), name = icd.text(), type = icd.text(), event = icd.text();
  const std::string tableOwner = icd.text(), table = icd.text(), status = icd.text();
  rowCall(icd, [&] {
    return l.sink->trigger(l.context, {owner, name, qzddetconstant(type), qzddegconstant(event), tableOwner, table,
                                       qzddeenabled(status)});
  });
}

void table(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text(), typeOwner = icd.text(), typeName = icd.text();
  rowCall(icd, [&] { return l.sink->table(l.context, name, typeOwner, typeName); });
}

// Fills an existing trigger record, which is why the four identifying names are passed over. The
// type and event are arguments 3 and 4, and status to body are arguments 7 to 11.
void makeTrigger(NativeCall& call) {
  Icd icd(call);
  auto* t = icd.object<qzddetriggertarget>(HandleKind::Trigger);
  icd.skip();  // owner
  icd.skip();  // trigger name
  const std::string type = icd.text(), event = icd.text();
  icd.skip();  // table owner
  icd.skip();  // table name
  const std::string status = icd.text(), condition = icd.text(), newClause = icd.text(), oldClause = icd.text();
  const std::string body = icd.text();
  rowCall(icd, [&] {
    return t->define({qzddetconstant(type), qzddegconstant(event), qzddeenabled(status), condition, newClause,
                      oldClause, body});
  });
}

void triggerColumn(NativeCall& call) {
  Icd icd(call);
  auto* t = icd.object<qzddetriggertarget>(HandleKind::Trigger);
  const std::string name = icd.text();
  rowCall(icd, [&] { return t->appendColumn(name); });
}

void column(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text();
  // The descriptor has left the handle table by now, so this local owns it. If a read failed, or
  // the sink leaves it in place, it is freed when the row returns.
  std::unique_ptr<qzptd> type = icd.datatype();
  rowCall(icd, [&] { return l.sink->column(l.context, name, type); });
}

void grantee(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text();
  rowCall(icd, [&] { return l.sink->grantee(l.context, name); });
}

void view(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text(), typeOwner = icd.text(), typeName = icd.text();
  rowCall(icd, [&] { return l.sink->view(l.context, name, typeOwner, typeName); });
}

void triggerStatus(NativeCall& call) {
  Icd icd(call);
  auto* t = icd.object<qzddetriggertarget>(HandleKind::Trigger);
  const std::string status = icd.text();
  rowCall(icd, [&] { return t->setStatus(qzddeenabled(status)); });
}

// The new descriptor lives in the handle table until a row takes it over;
// the runner frees what is left when the run ends.
bool sizedByLength(const qzptd& t) {
  // The match is exact and needs an empty owner, so a user's own type that happens to be called
  // RAW does not count as sized.
  static constexpr std::string_view kSized[] = {"CHAR", "VARCHAR2", "VARCHAR", "NCHAR", "NVARCHAR2", "RAW"};
  return t.owner.empty() && std::find(std::begin(kSized), std::end(kSized), t.name) != std::end(kSized);
}

// Reads arguments 0 to 5 and returns the new descriptor's id in argument 6. A later row, such as
// column or attribute, receives that id and takes the descriptor over.
void makeDatatype(NativeCall& call) {
  Icd icd(call);
  auto type = std::make_unique<qzptd>();
  type->owner = icd.text();
  type->name = icd.text();
  type->modifier = icd.text();
  type->length = icd.integer();
  type->precision = icd.integer();
  type->scale = icd.integer();
  // Checked before anything is added to the table, so a failed read leaves no descriptor behind.
  if (!icd.ok()) {
    icd.finish(1);
    return;
  }
  // The dictionary's length of a datatype declared without one (NUMBER,
  // DATE, an object type) is its storage size, no part of the datatype.
  if (!sizedByLength(*type)) type->length = 0;
  // The table stores shared pointers, which cannot give up what they own. The unique_ptr inside
  // the box lets datatype() move the descriptor out later.
  auto box = std::make_shared<std::unique_ptr<qzptd>>(std::move(type));
  const HandleId id = icd.packages().handles().add(HandleKind::Datatype, std::move(box));
  // After six reads position() is 6, the OUT argument, so adding or removing a read above also
  // moves the slot the id is written to.
  icd.finish(icd.args().setHandle(icd.position(), id));
}

// The element descriptor is null when its id is NULL, so a sink must expect that. It sits between
// the incomplete flag and the bound, and has to be read there to keep the positions right.
void objectType(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text();
  const std::int32_t kind = icd.integer(), attrs = icd.integer(), methods = icd.integer();
  const std::int32_t incomplete = icd.integer();
  std::unique_ptr<qzptd> element = icd.datatype();
  // Read as 64 bits, unlike the other numbers of this row.
  const std::int64_t bound = icd.wide();
  rowCall(icd, [&] { return l.sink->type(l.context, {name, kind, attrs, methods, incomplete != 0, bound}, element); });
}

void attribute(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text();
  std::unique_ptr<qzptd> type = icd.datatype();
  rowCall(icd, [&] { return l.sink->attribute(l.context, name, type); });
}

void typeMethod(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string name = icd.text();
  const std::int32_t number = icd.integer(), kind = icd.integer();
  rowCall(icd, [&] { return l.sink->method(l.context, name, number, kind); });
}

// Serves qzddegoerrors: argument 0 is the id of its message target, and each call appends one
// message to the caller's list.
void objectError(NativeCall& call) {
  Icd icd(call);
  auto* list = icd.object<qzddemsgtarget>(HandleKind::MessageList);
  const std::int32_t line = icd.integer(), column = icd.integer();
  const std::string text = icd.text();
  rowCall(icd, [&] { return list->append(line, column, text); });
}

void javaPackage(NativeCall& call) {
  Icd icd(call);
  auto l = listing(icd);
  const std::string owner = icd.text(), name = icd.text(), full = icd.text();
  rowCall(icd, [&] { return l.sink->javaPackage(l.context, owner, name, full); });
}

// The position in this list is the row number, so the order must agree with the package body:
// versionCompare is 0, makeDatatype 22 and javaPackage 27. Inserting or moving an entry would send
// calls to the wrong function.
engine::native::NativeTable qzddeicds() {
  return {versionCompare, owner,        unit,          javaUnit,     unitStatus,   superclass, modifiers,
          resolver,       sourceLine,   compileError,  referencedUnit, superinterface, field,    method,
          trigger,        table,        makeTrigger,   triggerColumn, column,       grantee,    view,
          triggerStatus,  makeDatatype, objectType,    attribute,    typeMethod,   objectError, javaPackage};
}

}  // namespace

// May be called repeatedly and from several threads; the provider is added once per process. The
// provider itself adds the table to whichever session it is handed.
void qzdderegister() {
  static std::once_flag once;
  std::call_once(once, [] {
    builtin::addNativeProvider([](builtin::PackageSession& packages) { packages.addNatives("QNT_QZ", qzddeicds()); });
  });
}

}  // namespace qz
