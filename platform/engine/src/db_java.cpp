// The natives of the database's Java packages.
#include "engine/db_java.h"

#include <string>

#include "db/java_reflect.h"
#include "db/session.h"
#include "engine/native.h"
#include "engine/vm.h"

namespace engine {

namespace {

using native::NativeCall;
using native::NativeTable;

// Answers PL/SQL calls about stored Java sources and classes by querying the database session. Two
// tables of natives are built, one for sources and resolvers and one for class reflection, and
// registered with the engine under their package and owner. Table entries carry no names, so their
// order alone tells them apart and must not change. An absent object usually gives NULL, while
// other database failures are raised into the caller through fail.
constexpr int kReflectionVersion = 1;

// The exception raised into the caller for a failure other than an absent
// object (which answers NULL): the database's own error number.
void fail(NativeCall& call, const db::Status& st) { call.raise(st.number > 0 ? st.number : 6502); }

// The outcome of the read is dropped, so an argument that yields no text comes back as an empty
// string.
std::string text(NativeCall& call, std::size_t i) {
  std::string out;
  (void)call.getText(i, out);
  return out;
}

// An integer argument, or -1 when NULL or out of range.
std::int32_t number(NativeCall& call, std::size_t i) {
  std::int32_t v = -1;
  return call.getInteger(i, v) ? v : -1;
}

// Looks a class up; false (the result left NULL) when it is absent.
bool describe(NativeCall& call, db::Session& database, std::size_t ownerAt, std::size_t nameAt,
              db::JavaClassInfo& out) {
  const db::Status st = db::describeJavaClass(database, text(call, ownerAt), text(call, nameAt), out);
  // Tested before the general failure check, so that an absent class leaves the result NULL
  // instead of raising.
  if (st.number == db::err::kNoSuchObject) return false;
  if (!st) {
    fail(call, st);
    return false;
  }
  return true;
}

// An empty string becomes NULL, so a missing superclass or modifier text reads as NULL in the
// caller.
void setOptional(NativeCall& call, std::string_view v) {
  if (v.empty()) call.setNull(call.resultIndex());
  else call.setText(call.resultIndex(), v);
}

// The natives keep the plain session pointer, so the session must outlive their registration.
NativeTable dbJava(db::Session* database) {
  auto source = [database](NativeCall& call, std::string& out) {
    // False means either absent or raised; a caller that must tell them apart asks call.raised()
    // afterwards.
    const db::Status st = db::javaSourceText(*database, text(call, 0), text(call, 1), out);
    if (st.number == db::err::kNoSuchObject) return false;
    if (!st) fail(call, st);
    return static_cast<bool>(st);
  };
  return {
      [source](NativeCall& call) {
        std::string s;
        const bool found = source(call, s);
        // An absent source counts as 0 chunks, but after a raised error no result is set.
        if (!call.raised())
          call.setInteger(call.resultIndex(), found ? static_cast<std::int32_t>(db::javaSourceChunks(s).size()) : 0);
      },
      [source](NativeCall& call) {
        std::string s;
        const std::int32_t n = number(call, 2);
        if (!source(call, s)) return;
        const auto chunks = db::javaSourceChunks(s);
        // Chunks are numbered from 1: of three, n = 3 gives chunks[2], while 0, 4 or a NULL
        // argument (-1) sets no result. The n >= 1 test must come before the cast, which would
        // turn -1 into a huge value.
        if (n >= 1 && static_cast<std::size_t>(n) <= chunks.size()) call.setText(call.resultIndex(), chunks[n - 1]);
      },
      [database](NativeCall& call) {
        std::string r;
        const db::Status st = db::javaResolver(*database, text(call, 0), text(call, 1), text(call, 2), r);
        // An absent object is not raised here; r then goes to setOptional, which gives NULL if it
        // is empty.
        if (!st && st.number != db::err::kNoSuchObject) return fail(call, st);
        setOptional(call, r);
      },
  };
}

NativeTable reflection(db::Session* database) {
  // Capturing d by reference binds to the session itself, not to this local name, so the natives
  // stay valid after the return for as long as the session lives.
  db::Session& d = *database;
  return {
      [&d](NativeCall& call) {
        db::JavaClassInfo c;
        if (describe(call, d, 0, 2, c)) setOptional(call, c.modifierText);
      },
      [&d](NativeCall& call) {
        db::JavaClassInfo c;
        if (describe(call, d, 0, 2, c)) call.setInteger(call.resultIndex(), c.modifiers);
      },
      [&d](NativeCall& call) {
        db::JavaClassInfo c;
        if (describe(call, d, 0, 2, c)) call.setInteger(call.resultIndex(), c.properties);
      },
      [&d](NativeCall& call) {
        db::JavaClassInfo c;
        const std::int32_t n = number(call, 2);
        // The class name is argument 1 here, since argument 2 holds the position; the three
        // entries above take the name from argument 2.
        if (!describe(call, d, 0, 1, c)) return;
        // Position 0 is the superclass and interfaces follow from 1, so n = 2 gives interfaces[1].
        // Past the end, or for NULL, no result is set.
        if (n == 0) setOptional(call, c.superclass);
        else if (n >= 1 && static_cast<std::size_t>(n) <= c.interfaces.size()) call.setText(call.resultIndex(), c.interfaces[n - 1]);
      },
      [&d](NativeCall& call) {
        db::JavaClassInfo c;
        const std::int32_t n = number(call, 2), part = number(call, 3);
        // The class is looked up before n is checked, so a database failure is raised even when
        // the position is out of range.
        if (!describe(call, d, 0, 1, c) || n < 1 || static_cast<std::size_t>(n) > c.fields.size()) return;
        const db::JavaFieldInfo& f = c.fields[n - 1];
        switch (part) {
          case 1: return setOptional(call, f.name);
          case 2: return setOptional(call, f.type);
          case 3: return setOptional(call, f.descriptor);
          case 4: return setOptional(call, f.modifierText);
          // Numbers go out as text because one native serves all the parts and its other parts are
          // text.
          case 5: return setOptional(call, std::to_string(f.modifiers));
          case 6: return setOptional(call, std::to_string(f.flags));
          default: return;
        }
      },
      [&d](NativeCall& call) {
        db::JavaClassInfo c;
        const std::int32_t n = number(call, 2), part = number(call, 3);
        if (!describe(call, d, 0, 1, c) || n < 1 || static_cast<std::size_t>(n) > c.methods.size()) return;
        const db::JavaMethodInfo& m = c.methods[n - 1];
        // Parts 1 to 6 run parallel to those of a field, with the return type in place of the
        // type; 7 and 8 exist for methods only.
        switch (part) {
          case 1: return setOptional(call, m.name);
          case 2: return setOptional(call, m.returnType);
          case 3: return setOptional(call, m.descriptor);
          case 4: return setOptional(call, m.modifierText);
          case 5: return setOptional(call, std::to_string(m.modifiers));
          case 6: return setOptional(call, std::to_string(m.flags));
          case 7: return setOptional(call, m.parameters);
          case 8: return setOptional(call, m.exceptions);
          default: return;
        }
      },
      [](NativeCall& call) { call.setInteger(call.resultIndex(), kReflectionVersion); },
      [](NativeCall& call) { call.setInteger(call.resultIndex(), kReflectionVersion); },
  };
}

}  // namespace

void registerDatabaseJavaNatives(vm::Session& engine, db::Session& database) {
  engine.registerNatives("DB_JAVA", "SYS", dbJava(&database));
  engine.registerNatives("QNT_QZ_REFLECTION", "SYSTEM", reflection(&database));
}

void withdrawDatabaseJavaNatives(vm::Session& engine) {
  // The names and owners must match those used at registration, or natives holding the session
  // pointer would stay in place.
  engine.registerNatives("DB_JAVA", "SYS", {});
  engine.registerNatives("QNT_QZ_REFLECTION", "SYSTEM", {});
}

}  // namespace engine
