// What the dictionary package's row procedures hand to native code. A
// listing entry gets a callback (a row sink) and the caller's context; an
// attribute entry gets the record it fills. All of them cross into Halvec
// code as checked ids of the session's handle table, never as addresses, so
// a made-up, stale or wrong-kind id is refused with error 302000.
//
// Texts are as the row holds them; an empty text stands for NULL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dbobjects/qzptd.h"

namespace builtin { class PackageSession; }

namespace qz {

// The error raised into the package for any refused row (TOOL_ERR's
// TOOL_ERROR).
inline constexpr int kQzddeRowFailed = 302000;

// The caller's data of a listing run, handed back with every row.
class qzddecontext {
 public:
  virtual ~qzddecontext() = default;
};

struct qzddeunitrow {
  std::string_view owner;
  std::string_view name;
  std::uint32_t kind = 0;  // program-unit kind bits
  bool valid = false;
};

struct qzddejunitrow {
  std::string_view owner;
  std::string_view objectName;
  std::string_view longName;
  std::uint32_t kind = 0;
  bool valid = false;
  std::string_view modifierText;
  std::int32_t modifiers = 0;
  std::int32_t properties = 0;
};

struct qzddetriggerrow {
  std::string_view owner;
  std::string_view name;
  int timing = 0;  // qzddetconstant
  int events = 0;  // qzddegconstant
  std::string_view tableOwner;
  std::string_view tableName;
  bool enabled = false;
};

struct qzddetyperow {
  std::string_view name;
  int kind = 0;  // 3 object, 4 VARRAY, 8 nested table
  std::int32_t attributes = 0;
  std::int32_t methods = 0;
  bool incomplete = false;
  std::int64_t upperBound = 0;
};

// The row callback of a listing entry. Each returns 0 to go on; anything
// else ends the run as failed. A row of a kind the sink does not expect is
// refused. A datatype handed over may be taken (moved out); what is left is
// freed.
class qzddesink {
 public:
  virtual ~qzddesink() = default;
  virtual int owner(qzddecontext*, std::string_view) { return 1; }
  virtual int unit(qzddecontext*, const qzddeunitrow&) { return 1; }
  virtual int javaUnit(qzddecontext*, const qzddejunitrow&) { return 1; }
  virtual int trigger(qzddecontext*, const qzddetriggerrow&) { return 1; }
  virtual int table(qzddecontext*, std::string_view, std::string_view, std::string_view) { return 1; }
  virtual int view(qzddecontext*, std::string_view, std::string_view, std::string_view) { return 1; }
  virtual int column(qzddecontext*, std::string_view, std::unique_ptr<qzptd>&) { return 1; }
  virtual int grantee(qzddecontext*, std::string_view) { return 1; }
  virtual int type(qzddecontext*, const qzddetyperow&, std::unique_ptr<qzptd>&) { return 1; }
  virtual int attribute(qzddecontext*, std::string_view, std::unique_ptr<qzptd>&) { return 1; }
  virtual int method(qzddecontext*, std::string_view, std::int32_t, int) { return 1; }
  virtual int javaPackage(qzddecontext*, std::string_view, std::string_view, std::string_view) { return 1; }
};

struct qzddefieldrow {
  std::string_view name;
  std::string_view type;
  std::string_view further;
  std::string_view modifierText;
  std::int32_t modifiers = 0;
  std::int32_t flags = 0;
};

struct qzddemethodrow {
  std::string_view name;
  std::string_view returnType;
  std::string_view further;
  std::string_view modifierText;
  std::int32_t modifiers = 0;
  std::int32_t flags = 0;
  std::string_view parameters;
  std::string_view exceptions;
};

// A stored unit whose attribute groups an entry fills. 0, or non-zero to
// refuse (the run then fails).
class qzddeunittarget {
 public:
  virtual ~qzddeunittarget() = default;
  virtual int setStatus(bool valid) = 0;
  virtual int setSuperclass(std::string_view) { return 1; }
  virtual int setModifiers(std::string_view, std::int32_t, bool) { return 1; }
  virtual int setResolver(std::string_view) { return 1; }
  virtual int appendSource(std::string_view line) = 0;
  virtual int appendError(std::int32_t line, std::int32_t column, std::string_view text) = 0;
  // direction 1: a unit this one references; 2: one referencing it.
  virtual int appendUnit(std::string_view owner, std::string_view name, std::uint32_t kind, int direction) = 0;
  virtual int appendSuperinterface(std::string_view) { return 1; }
  virtual int appendField(const qzddefieldrow&) { return 1; }
  virtual int appendMethod(const qzddemethodrow&) { return 1; }
};

// The four text parts of a trigger's definition with its codes.
struct qzddetriggertext {
  int timing = 0;
  int events = 0;
  bool enabled = false;
  std::string_view condition;
  std::string_view newClause;
  std::string_view oldClause;
  std::string_view body;
};

class qzddetriggertarget {
 public:
  virtual ~qzddetriggertarget() = default;
  virtual int define(const qzddetriggertext&) = 0;
  virtual int appendColumn(std::string_view) = 0;
  virtual int setStatus(bool enabled) = 0;
};

// A list of compile messages of a named object.
class qzddemsgtarget {
 public:
  virtual ~qzddemsgtarget() = default;
  virtual int append(std::int32_t line, std::int32_t column, std::string_view text) = 0;
};

// Serves QNT_QZ's native table in every package session made from now on.
void qzdderegister();

}  // namespace qz
