// Owners (schemas) of the database node and the lists the model keeps of
// each: stored units, object types, tables and views (with their columns
// and triggers). Every list is read from the dictionary on first demand and
// kept until invalidated (qzpowsync.h); a list marked stale is read again
// when next asked for, the node's owner list likewise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "common/observers.h"
#include "dbobjects/qzptd.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpdb;

// The lists of an owner, as stale and synced bits.
enum : std::uint32_t {
  kQzpowTables = 0x1, kQzpowViews = 0x2, kQzpowUnits = 0x4, kQzpowTypes = 0x8,
  kQzpowJavaUnits = 0x10, kQzpowJavaPackages = 0x20, kQzpowLibraries = 0x40,
};

// Events of an owner's listeners: a list was invalidated, a child created,
// a list changed by a sync. The owner's destruction is 0x1.
enum : std::uint32_t {
  kQzpowEvDestroyed = 0x1,
  kQzpowEvUnitsInvalidated = 0x2, kQzpowEvTablesInvalidated = 0x8, kQzpowEvViewsInvalidated = 0x400,
  kQzpowEvTypesInvalidated = 0x2000, kQzpowEvJavaInvalidated = 0x10000,
  kQzpowEvUnitCreated = 0x10, kQzpowEvTableCreated = 0x40, kQzpowEvViewCreated = 0x800,
  kQzpowEvTypeCreated = 0x4000, kQzpowEvJavaCreated = 0x20000,
  kQzpowEvUnitsChanged = 0x80, kQzpowEvTablesChanged = 0x200, kQzpowEvViewsChanged = 0x1000,
  kQzpowEvTypesChanged = 0x8000, kQzpowEvJavaChanged = 0x40000, kQzpowEvJavaPackagesInvalidated = 0x80000,
  kQzpowEvLibrariesInvalidated = 0x4, kQzpowEvLibraryCreated = 0x20, kQzpowEvLibrariesChanged = 0x100,
};

// The listener list a child record of the model owns. It lives on the
// heap, so a record moved within its parent's list keeps the watchers'
// registrations; a copy of a record starts with no watchers.
class qzpowobs {
 public:
  qzpowobs() = default;
  qzpowobs(const qzpowobs&) {}
  qzpowobs& operator=(const qzpowobs&) { return *this; }
  qzpowobs(qzpowobs&&) noexcept = default;
  qzpowobs& operator=(qzpowobs&&) noexcept = default;
  // The list, made on first use (also for a record moved from).
  common::ObserverList& list() {
    if (!list_) list_ = std::make_unique<common::ObserverList>();
    return *list_;
  }
  common::MsgCode notify(common::Env& env, void* sender, std::uint32_t bits) {
    return list_ ? list_->notify(env, sender, bits) : 0;
  }

 private:
  std::unique_ptr<common::ObserverList> list_;
};

// Events of a stored unit's (and an object type's) listeners, sender the
// unit: it is being destroyed, its state changed, a detail group was read.
enum : std::uint32_t {
  kQzpsoEvDestroyed = 0x1, kQzpsoEvInvalidated = 0x2, kQzpsoEvState = 0x4, kQzpsoEvSource = 0x8,
  kQzpsoEvErrors = 0x10, kQzpsoEvRefs = 0x20, kQzpsoEvRefBy = 0x40, kQzpsoEvSupers = 0x100,
  kQzpsoEvFields = 0x200, kQzpsoEvMethods = 0x400, kQzpsoEvResolver = 0x800, kQzpsoEvModifiers = 0x2000,
};
// Events of an object type's listeners, sender the type: it is being
// destroyed, was invalidated, its state changed, a sync changed its
// attributes or methods, or its kind, element datatype or limit changed.
enum : std::uint32_t {
  kQzptyEvDestroyed = 0x1, kQzptyEvInvalidated = 0x2, kQzptyEvState = 0x4, kQzptyEvAttributes = 0x8,
  kQzptyEvMethods = 0x10, kQzptyEvDefinition = 0x20,
};
// Events of a table's or view's listeners, sender the table (created
// events: the new trigger or column).
enum : std::uint32_t {
  kQzptaEvDestroyed = 0x1, kQzptaEvTriggerCreated = 0x8, kQzptaEvColumnCreated = 0x10,
  kQzptaEvTriggersChanged = 0x20, kQzptaEvColumnsChanged = 0x40,
};
// Events of a trigger's listeners: it is being destroyed.
enum : std::uint32_t { kQzptrEvDestroyed = 0x1 };
// Events of a Java package's listeners, sender the package (created
// events: the new sub-package or class).
enum : std::uint32_t {
  kQzjpkEvDestroyed = 0x1, kQzjpkEvPackageCreated = 0x8, kQzjpkEvClassCreated = 0x10,
  kQzjpkEvPackagesSynced = 0x20, kQzjpkEvClassesSynced = 0x40,
};

// A compile message of a stored object.
struct qzpmsg {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string text;
  bool operator==(const qzpmsg&) const = default;
};

// A stored unit this one references or is referenced by, by its key.
struct qzpref {
  std::string owner;
  std::string name;
  std::uint32_t kind = 0;
  bool operator==(const qzpref&) const = default;
};

struct qzpat {  // attribute of an object type
  std::string name;
  qzptd type;
  bool operator==(const qzpat&) const = default;
};

struct qzptp {  // parameter of a method
  std::string name;
  int mode = 1;  // 1 IN, 2 OUT, 3 IN OUT
  qzptd type;
  std::string defaultValue;  // an expression, or empty
  bool operator==(const qzptp&) const = default;
};

// Purity assertions: 0x1 RNDS, 0x2 WNDS, 0x4 RNPS, 0x8 WNPS; in a method's
// word 0x10 says it has a pragma at all.
enum : std::uint32_t { kQzptmRnds = 0x1, kQzptmWnds = 0x2, kQzptmRnps = 0x4, kQzptmWnps = 0x8, kQzptmPragma = 0x10 };

struct qzptm {  // method of an object type
  std::string name;
  std::int32_t number = 0;
  int kind = 0;  // 1 member procedure, 2 member function, 3 map, 4 order
  // What the type wizard gives a new method (the dictionary gives none).
  std::vector<qzptp> parameters;
  std::optional<qzptd> returnType;
  std::uint32_t purity = 0;
  bool operator==(const qzptm&) const = default;
};

// The method of that name and number in the type's list as it stands.
qzptm* qzptmfind(std::vector<qzptm>& methods, std::string_view name, std::int32_t number);
// The method's parameter of that name.
qzptp* qzptpfind(qzptm& method, std::string_view name);

// Detail groups of a stored unit and of an object type, as synced bits;
// the Java groups of a Java class (the resolver also of a source).
enum : std::uint32_t {
  kQzpsoStatus = 0x10, kQzpsoSource = 0x20, kQzpsoErrors = 0x40, kQzpsoRefs = 0x80, kQzpsoRefBy = 0x100,
  kQzptyAttributes = 0x1000, kQzptyMethods = 0x2000,
  kQzpsoSupers = 0x10000, kQzpsoFields = 0x20000, kQzpsoJavaMethods = 0x40000, kQzpsoResolver = 0x80000,
  kQzpsoModifiers = 0x100000,
};

// A field of a Java class. Flags: 0x1 static.
struct qzjrf {
  std::string name;
  std::string type;
  std::string modifierText;
  std::string further;  // the class file's descriptor, kept as given
  std::int32_t modifiers = 0;
  std::uint32_t flags = 0;
  bool operator==(const qzjrf&) const = default;
};

// A method (or constructor) of a Java class. Flags: 0x1 constructor,
// 0x2 abstract, 0x4 static.
struct qzjrm {
  std::string name;
  std::string returnType;  // empty for a constructor
  std::string modifierText;
  std::string further;
  std::string parameters;
  std::string exceptions;  // empty when it throws none
  std::int32_t modifiers = 0;
  std::uint32_t flags = 0;
  bool operator==(const qzjrm&) const = default;
};

// A part of a record kept on the heap beside it, made on first write and
// copied with the record: records that never need it stay small.
template <class T>
class qzpowside {
 public:
  qzpowside() = default;
  qzpowside(const qzpowside& o) : part_(o.part_ ? std::make_unique<T>(*o.part_) : nullptr) {}
  qzpowside& operator=(const qzpowside& o) {
    if (this != &o) part_ = o.part_ ? std::make_unique<T>(*o.part_) : nullptr;
    return *this;
  }
  qzpowside(qzpowside&&) noexcept = default;
  qzpowside& operator=(qzpowside&&) noexcept = default;
  T& get() {
    if (!part_) part_ = std::make_unique<T>();
    return *part_;
  }
  // Read from a record without the part: an empty one.
  const T& get() const {
    static const T none;
    return part_ ? *part_ : none;
  }

 private:
  std::unique_ptr<T> part_;
};

// What only Java sources and classes have: the name is the stored one, the
// long name the class's whole name ("a/b/C"); Java sources and classes:
// the resolver.
struct qzpsojava {
  std::string longName;
  std::string modifierText;
  std::int32_t modifiers = 0;  // Java's access flags; 0x200 an interface
  bool classProperties = false;
  std::string superclass;
  std::vector<std::string> interfaces;
  std::vector<qzjrf> fields;       // by name, then type
  std::vector<qzjrm> javaMethods;  // by name, then return type
  std::string resolver;
};

// A stored unit, or an object type of the owner's type list.
struct qzpso {
  std::string name;
  std::uint32_t kind = 0;  // unit kind bit (qzppu kinds); object types 0x400
  bool stale = false;      // its details are read again when next asked for
  int state = 0;           // 1 valid, 2 invalid; 0 made here, never read
  std::uint32_t synced = 0;
  std::vector<std::string> source;
  std::vector<qzpmsg> errors;
  std::vector<qzpref> references;
  std::vector<qzpref> referencedBy;
  // Object types.
  int typeKind = 0;  // 3 object, 4 VARRAY, 8 nested table
  bool incomplete = false;
  std::int64_t upperBound = 0;
  std::optional<qzptd> element;
  std::vector<qzpat> attributes;
  std::vector<qzptm> methods;
  std::uint32_t purity = 0;  // the type-wide purity assertions
  // Java sources and classes keep their own part beside the record: an
  // owner's list of thousands of stored units carries none.
  qzpowside<qzpsojava> javaPart;
  qzpsojava& java() { return javaPart.get(); }
  const qzpsojava& java() const { return javaPart.get(); }
  qzpowobs listeners;
};

// A Java package of an owner: its sub-packages one level down and the
// classes directly in it, each list read on first demand. The root has an
// empty name and full name.
enum : std::uint32_t { kQzjpkPackages = 0x1, kQzjpkClasses = 0x4 };
struct qzjpk {
  std::string name;
  std::string fullName;  // "a/b"
  std::uint32_t synced = 0;
  std::vector<std::unique_ptr<qzjpk>> packages;  // by name
  std::vector<qzpso> classes;                    // by long name
  common::ObserverList listeners;
};

// A database trigger of a table or view. Its status, definition and
// compile messages are each read on demand, once until the trigger is
// invalidated; a trigger made here (state 0) reads none of them.
struct qzptr {
  std::string owner;
  std::string name;
  int timing = 0;  // qzddetconstant
  int events = 0;  // qzddegconstant
  int state = 0;   // 1 enabled, 2 disabled; 0 made here, never read
  bool statusRead = false;
  bool defined = false;  // the text parts below were read
  bool messagesRead = false;
  std::string condition, newClause, oldClause, body;
  std::vector<std::string> columns;
  std::vector<qzpmsg> messages;
  qzpowobs listeners;
};

// Events of a trigger's listeners beyond its going: it was invalidated,
// its status changed, its definition was read.
enum : std::uint32_t { kQzptrEvInvalidated = 0x2, kQzptrEvState = 0x4, kQzptrEvDefined = 0x8 };


struct qzpcol {
  std::string name;
  qzptd type;
  bool operator==(const qzpcol&) const = default;
};

// Column and trigger lists of a table or view, as synced bits.
enum : std::uint32_t { kQzptaColumns = 0x1, kQzptaTriggers = 0x2 };

// A table or a view.
struct qzpta {
  std::string name;
  std::string typeOwner;  // of an object table or view; empty otherwise
  std::string typeName;
  std::uint32_t synced = 0;
  std::vector<qzpcol> columns;
  std::vector<qzptr> triggers;
  qzpowobs listeners;
};

// A library the library store keeps in the database under an owner: only
// its name; the contents are read when it is opened.
struct qzplb {
  std::string name;
};

class qzpow {
 public:
  std::string name;
  std::uint32_t stale = 0;   // lists invalidated since read
  std::uint32_t synced = 0;  // lists read
  std::vector<qzpso> units;
  std::vector<qzpso> types;
  std::vector<qzpso> javaSources;
  std::vector<qzpta> tables;
  std::vector<qzpta> views;
  std::vector<qzplb> libraries;  // sorted by name, case kept
  std::unique_ptr<qzjpk> javaRoot = std::make_unique<qzjpk>();  // the Java package tree
  qzpdb* db = nullptr;
  common::ObserverList listeners;
};

// No owner of that name among those the model lists.
inline constexpr common::MsgCode kQzpowNoOwner = common::msgcode("qzpow", 2);

// The owner of that exact name in the model, null when it is not there.
qzpow* qzpowifind(qzpdb& db, std::string_view owner);
// The owner's stored unit of that name whose kind is in the mask.
qzpso* qzpsoifind(qzpow& owner, std::string_view name, std::uint32_t mask);
qzpso* qzptyifind(qzpow& owner, std::string_view name);

void qzpdbinvalidate(qzpdb& db);
inline void qzpowinvalidate(qzpow& owner, std::uint32_t lists) { owner.stale |= lists; }
inline void qzpsoinvalidate(qzpso& unit) { unit.stale = true; }
// The trigger's status, definition and messages are read again when next
// asked for.
inline void qzptrinvalidate(qzptr& trigger) { trigger.statusRead = trigger.defined = trigger.messagesRead = false; }
// The table's trigger list, and each trigger's details, are read again.
void qzptatginvalidate(qzpta& table);

// Dictionary reads on the session's connection. Whether a database user of
// that exact name exists; whether the owner has a stored unit of the name
// whose kind is in the mask. Errors are pushed, with none as the answer.
std::optional<bool> qzpowexists(common::Env& env, qzpcx& cx, std::string_view owner);
std::optional<bool> qzpsoexists(common::Env& env, qzpcx& cx, std::string_view owner,
                                std::string_view name, std::uint32_t mask);

}  // namespace qz
