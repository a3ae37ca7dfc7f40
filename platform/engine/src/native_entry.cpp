// Entry runs: native code runs an entry point of a loaded unit with an
// argument set of plain buffers and reads OUT values back from them.
#include <cstring>

#include "engine/compile.h"
#include "engine/native.h"
#include "engine/run.h"
#include "engine/vm.h"

namespace engine::vm {

namespace {

// The value of an entry argument, read as the parameter's type wants it.
int fromExternal(const native::EntryArgument& a, const Type* t, Value& out) {
  // Set first, so a null argument and every early error return leave out null instead of holding
  // an old value.
  out.setNull();
  if (a.null) return 0;
  // A length beyond the buffer is cut to it: length 40 on a 10-byte buffer reads 10 bytes.
  const std::span<const std::uint8_t> bytes = a.buffer.first(std::min<std::size_t>(a.length, a.buffer.size()));
  switch (a.type) {
    case native::ExternalType::Text:
      out = Value::text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      break;
    case native::ExternalType::Integer: {
      if (bytes.size() < 4) return kValueError;
      std::int32_t v = 0;
      // Copied bytewise because the buffer need not be aligned for an int32. The bytes are in the
      // machine's own order, and any after the fourth are ignored.
      std::memcpy(&v, bytes.data(), 4);
      out = t && t->kind == TypeKind::Boolean ? Value::boolean(v != 0) : Value::integer(v);
      break;
    }
    case native::ExternalType::Number: {
      auto n = core::Number::fromPrefixedBytes(bytes);
      if (!n.ok()) return kValueError;
      out = Value::number(n.value());
      break;
    }
    case native::ExternalType::Date: {
      // Only the first seven bytes count; a shorter buffer is passed on as it is for fromBytes to
      // judge.
      auto d = core::Date::fromBytes(bytes.first(std::min<std::size_t>(bytes.size(), 7)));
      if (!d.ok()) return kValueError;
      out = Value::ofDate(d.value());
      break;
    }
    default:
      return kValueError;  // carried only
  }
  if (t && t->isScalar()) {
    TypeSpec s;
    // Only the kind is taken from the type, the base type's where there is one. Its declared
    // length or scale is not copied into s.
    s.kind = static_cast<std::uint8_t>(t->base ? t->base->kind : t->kind);
    return coerce(out, s);
  }
  return 0;
}

// Writes v into the argument's buffer; 6502 when it does not fit.
int toExternal(const Value& v, native::EntryArgument& a) {
  // The buffer keeps its old bytes, so callers must look at null before reading it.
  if (v.isNull()) {
    a.null = true;
    a.length = 0;
    return 0;
  }
  // An IN OUT argument that came in null would otherwise still read as null after receiving a
  // value.
  a.null = false;
  switch (a.type) {
    case native::ExternalType::Text: {
      const std::string s = toText(v);
      // Text is never cut: five bytes need a buffer of at least five. No terminator is written, so
      // length alone marks the end.
      if (s.size() > a.buffer.size()) return kValueError;
      std::memcpy(a.buffer.data(), s.data(), s.size());
      a.length = static_cast<std::uint32_t>(s.size());
      return 0;
    }
    case native::ExternalType::Integer: {
      std::int32_t x = 0;
      if (v.kind == VKind::Bool) {
        x = v.i ? 1 : 0;
      } else {
        core::Number n;
        if (toNumber(v, n) != 0) return kValueError;
        auto r = n.toInt32();
        if (!r.ok()) return kValueError;
        x = r.value();
      }
      if (a.buffer.size() < 4) return kValueError;
      std::memcpy(a.buffer.data(), &x, 4);
      a.length = 4;
      return 0;
    }
    case native::ExternalType::Number: {
      core::Number n;
      if (toNumber(v, n) != 0) return kValueError;
      const core::NumberBytes b = n.toPrefixedBytes();
      if (b.size > a.buffer.size()) return kValueError;
      std::memcpy(a.buffer.data(), b.data.data(), b.size);
      a.length = b.size;
      return 0;
    }
    case native::ExternalType::Date: {
      // toDateValue converts in place and v is const, so it works on a copy.
      Value d = v;
      if (toDateValue(d) != 0 || a.buffer.size() < 7) return kValueError;
      const auto b = d.date.toBytes();
      std::memcpy(a.buffer.data(), b.data(), 7);
      a.length = 7;
      return 0;
    }
    default:
      return kValueError;
  }
}

RunResult failure(int number, std::string message) {
  RunResult r;
  r.state = RunState::Unhandled;
  r.number = number;
  r.message = errorMessage(number) + " (" + std::move(message) + ")";
  return r;
}

}  // namespace

// Finds the body, converts the arguments, runs it, then copies OUT values and the result back.
// Failures of these steps come back as a RunResult in state Unhandled, like an error the run
// itself didn't handle.
RunResult Session::callEntry(std::string_view unit, std::string_view entry, std::span<native::EntryArgument> args,
                             native::EntryArgument* result) {
  if (entry.empty()) entry = unit;
  // The latest loaded body of that name and number of parameters.
  const Symbol* sym = nullptr;
  const Proto* target = nullptr;
  // Walks from the newest unit back, so a reloaded unit hides its older copy. Parameter types are
  // not compared: among overloads with equally many parameters, the first with a usable body wins.
  for (auto it = units_.rbegin(); it != units_.rend() && !target; ++it) {
    const CheckedUnit& u = **it;
    if (u.name != unit) continue;
    for (const Symbol& s : u.symbols) {
      if (!s.isSubprogram() || s.name != entry || s.params.size() != args.size() || !s.decl ||
          s.decl->has(kFlagSpec)) {
        continue;
      }
      auto b = bodies_.find(s.decl);
      if (b == bodies_.end() || b->second->parent) continue;
      sym = &s;
      target = b->second;
      break;
    }
  }
  if (!target) return failure(6508, std::string(unit) + "." + std::string(entry));
  const bool function = sym->kind == SymbolKind::Function;
  const std::size_t n = args.size();

  // A run context of its own holds the arguments in its call area and keeps
  // OUT values and the result once the run is over.
  std::vector<Value> in(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Pure OUT arguments start null and their buffers are not read.
    if (sym->params[k].mode != ParamMode::Out) {
      if (fromExternal(args[k], sym->params[k].type, in[k]) != 0) {
        return failure(kValueError, "argument " + std::to_string(k + 1));
      }
    }
  }
  RunContext* run = createRun(target, in, false);
  if (!run) return failure(kValueError, "no run for the entry");
  // Frees the run on each return below. out refers into the run, so copying back must finish
  // before this goes out of scope.
  struct Freed {
    Session& s;
    RunContext* r;
    ~Freed() { s.freeRun(r); }
  } freed{*this, run};
  RunResult r = resume(*run);
  // Unless the run finished, the caller's arguments stay as they were.
  if (r.state != RunState::Finished) return r;
  const std::span<const Value> out = run->arguments();
  for (std::size_t k = 0; k < n && k < out.size(); ++k) {
    if (sym->params[k].mode == ParamMode::In) continue;
    if (toExternal(out[k], args[k]) != 0) {
      // By now the subprogram has run and earlier OUT buffers are already filled; this error
      // undoes neither.
      return failure(kValueError, "OUT argument " + std::to_string(k + 1) + " does not fit its buffer");
    }
  }
  // A caller may pass no result and so drop a function's value; for a procedure, result is left
  // alone.
  if (function && result && toExternal(run->result(), *result) != 0) {
    return failure(kValueError, "the result does not fit its buffer");
  }
  return r;
}

}  // namespace engine::vm
