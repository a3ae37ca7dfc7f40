// OLE2's stand-in: an in-process automation registry.
#include "packages/qzdole.h"
#include "packages/qzdoleplug.h"

#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <strings.h>
#include <vector>

#include "core/number.h"
#include "os/library.h"
#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltsession.h"

namespace qz {

using builtin::Args;
using engine::native::NativeCall;

namespace {

// The process-wide class registry. The mutex guards both members, and each access below takes it.
struct Classes {
  std::mutex mutex;
  // Declared before the factories so the libraries are unmapped after them.
  std::vector<std::unique_ptr<os::Library>> libraries;
  std::map<std::string, OleFactory, std::less<>> byName;  // upper-cased names
};

// Built on first use, so a class can be registered however early the call comes.
Classes& classes() {
  static Classes c;
  return c;
}

// Makes class names match without regard to case: "Test.Class" and "TEST.class" both become
// "TEST.CLASS". The cast to unsigned char is needed because toupper is undefined for negative char
// values.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

// Registering a name again, in whatever case, replaces the earlier factory.
void oleRegisterClass(std::string_view name, OleFactory factory) {
  Classes& c = classes();
  std::lock_guard lock(c.mutex);
  c.byName[upper(name)] = std::move(factory);
}

// Takes ownership for the rest of the process: nothing removes a library from the list, so
// factories whose code lies in one stay callable.
void oleKeepLibrary(std::unique_ptr<os::Library> library) {
  Classes& c = classes();
  std::lock_guard lock(c.mutex);
  c.libraries.push_back(std::move(library));
}

// Answers null for an unregistered name. createObj turns that into a recorded failure.
std::shared_ptr<OleObject> oleCreate(std::string_view name) {
  OleFactory f;
  {
    Classes& c = classes();
    std::lock_guard lock(c.mutex);
    auto it = c.byName.find(upper(name));
    if (it == c.byName.end()) return nullptr;
    // The factory is copied so it can run after the lock is released. Run under the lock, a
    // factory that registers or creates another class would deadlock, as the mutex is not
    // recursive.
    f = it->second;
  }
  return f();
}

namespace {

// Per-session ids of one kind: a tag bit, a 12-bit generation and a 16-bit
// slot, so every id is a positive HVS_INTEGER and a stale or made-up id
// names nothing.
template <class T>
class IdTable {
 public:
  explicit IdTable(std::int32_t tag) : tag_(tag) {}
  // Takes a freed slot before growing the table and answers the new id, or 0 when 65535 slots are
  // already in use. 0 can never be a real id, because the tag is set and slots are counted from 1.
  std::int32_t add(std::shared_ptr<T> object) {
    std::uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= 0xFFFF) return 0;
      slot = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    slots_[slot].object = std::move(object);
    // With tag 0x20000000, the first object gets 0x20000001. Once that is dropped, the next add
    // reuses the slot with generation 1 and gives 0x20010001, so the old id no longer matches.
    return tag_ | static_cast<std::int32_t>(slots_[slot].generation << 16) | static_cast<std::int32_t>(slot + 1);
  }
  // Answers null for an id that names nothing. The pointer leads into slots_, so it is good only
  // until the next add, which may move the slots.
  std::shared_ptr<T>* find(std::int32_t id) {
    // The top four bits must equal the tag exactly. This turns away negative numbers, 0 and ids of
    // the other table: list id 0x10000001 is not looked up among the objects.
    if ((id & ~0x0FFFFFFF) != tag_) return nullptr;
    const std::uint32_t slot = static_cast<std::uint32_t>(id & 0xFFFF);
    if (slot == 0 || slot > slots_.size()) return nullptr;
    Slot& s = slots_[slot - 1];
    // The generation alone is not enough: a freed slot already carries its next generation, and
    // only the empty object shows that no id for it has been given out yet.
    if (!s.object || s.generation != static_cast<std::uint32_t>((id >> 16) & 0xFFF)) return nullptr;
    return &s.object;
  }
  // Gives up the table's reference only; an object that an argument list also holds lives on.
  // False means the id named nothing, and then nothing changes.
  bool drop(std::int32_t id) {
    if (!find(id)) return false;
    const std::uint32_t slot = static_cast<std::uint32_t>(id & 0xFFFF) - 1;
    slots_[slot].object.reset();
    // The generation moves on before the slot can be reused, which is what makes the dropped id
    // stale. The mask keeps it within the 12 bits that the id has room for.
    slots_[slot].generation = (slots_[slot].generation + 1) & 0xFFF;
    free_.push_back(slot);
    return true;
  }
  std::size_t live() const {
    std::size_t n = 0;
    for (const Slot& s : slots_) n += s.object != nullptr;
    return n;
  }

 private:
  struct Slot {
    std::shared_ptr<T> object;
    std::uint32_t generation = 0;
  };
  std::int32_t tag_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

using ArgList = std::vector<OleValue>;

// One session's OLE2 state, shared by all rows of its table. The two tags differ so that an object
// id and a list id can never be confused.
struct OleState {
  // Objects and lists are released with the session (a list's objects go
  // with it: it holds a reference to each).
  IdTable<OleObject> objects{0x20000000};
  IdTable<ArgList> lists{0x10000000};
  // The last failure: its code until LAST_EXCEPTION reads it, its message
  // until LAST_EXCEPTION(MESSAGE) reads it.
  std::optional<std::uint32_t> lastCode;
  std::optional<std::string> lastMessage;

  // A failure without a description replaces the code but leaves an unread message in place.
  void record(std::uint32_t code, const std::optional<std::string>& message) {
    lastCode = code;
    if (message) lastMessage = message;
  }
};

using OleOf = std::function<OleState&(NativeCall&)>;

// Reads an id argument. The value starts at 0, so an argument that yields no integer counts as 0,
// which names no entry in either table.
std::int32_t intArg(NativeCall& call, std::size_t i) {
  std::int32_t v = 0;
  Args(call).integer(i, v);
  return v;
}

// A nonzero answer from setInteger is a failure. It raises OLE_ERROR only if nothing is raised
// yet, so an earlier, more exact error is kept.
void setResultId(NativeCall& call, std::int32_t id) {
  if (Args(call).setInteger(call.resultIndex(), id) != 0 && !call.raised()) call.raise(kOleError);
}

// The arguments of one call: the put value first, then the list's
// arguments in the order they were added.
std::vector<OleValue> dispatchArgs(const ArgList* list, const OleValue* put) {
  // The values are copied, so the list is unchanged by the call and can serve again until it is
  // destroyed. Putting 7 with a list of a and b gives 7, a, b.
  std::vector<OleValue> out;
  if (put) out.push_back(*put);
  if (list) out.insert(out.end(), list->begin(), list->end());
  return out;
}

// Calls a member; answers the failure code (0: none) and the exception's
// description when there is one.
std::uint32_t callMember(OleState& s, std::int32_t objectId, std::string_view member, OleDispatch kind,
                         const ArgList* list, const OleValue* put, OleValue& result,
                         std::optional<std::string>& message) {
  auto* object = s.objects.find(objectId);
  // An unknown object is answered as a code like any other failure, so both callers record and
  // raise it in the same way.
  if (!object) return kOleBadHandle;
  OleExcept ex;
  const std::vector<OleValue> args = dispatchArgs(list, put);
  const std::uint32_t code = (*object)->invoke(member, kind, args, result, ex);
  if (code == kOleException) {
    message = ex.description;
    // An exception's own code is marked with the high bits 0xA0000000: code 5 is answered as
    // 0xA0000005. With no such code, its scode is used as it stands.
    return ex.code != 0 ? 0xA0000000u | ex.code : ex.scode;
  }
  return code;
}

// Reads LIST argument i: 0 is no list; an id that names none fails.
bool listArg(OleState& s, NativeCall& call, std::size_t i, ArgList*& list) {
  const std::int32_t id = intArg(call, i);
  list = nullptr;
  if (id == 0) return true;
  auto* l = s.lists.find(id);
  if (!l) return false;
  list = l->get();
  return true;
}

// --- argument lists ---

void createArglist(OleState& s, NativeCall& call) { setResultId(call, s.lists.add(std::make_shared<ArgList>())); }

// Appends one value to the list named by argument 0. NULL differs by kind: for text it becomes the
// empty text, for the others an empty value, which is still appended so that later arguments keep
// their places.
void addArg(OleState& s, NativeCall& call, OleValue::Kind kind) {
  auto* l = s.lists.find(intArg(call, 0));
  if (!l) return call.raise(kOleError);
  OleValue v;
  switch (kind) {
    case OleValue::Kind::Text: {
      std::string t;
      Args(call).text(1, t);  // NULL is the empty text
      v = OleValue::ofText(std::move(t));
      break;
    }
    case OleValue::Kind::Number: {
      core::Number n;
      if (Args(call).number(1, n)) v = OleValue::ofNumber(n.toDouble());  // NULL stays empty
      break;
    }
    case OleValue::Kind::Boolean: {
      bool b = false;
      if (Args(call).boolean(1, b)) v = OleValue::ofBoolean(b);  // NULL stays empty
      break;
    }
    default: {
      // The default case is the object kind. Id 0 adds an empty value, while any other id must
      // name a live object.
      const std::int32_t id = intArg(call, 1);
      if (id != 0) {
        auto* o = s.objects.find(id);
        if (!o) return call.raise(kOleError);
        v = OleValue::ofObject(*o);  // the list holds its own reference
      }
      break;
    }
  }
  // If reading the value raised an error, the list must stay as it was.
  if (call.raised()) return;
  (*l)->push_back(std::move(v));
}

// An id that names no list is ignored here, whereas releaseObj raises for an unknown object.
void destroyArglist(OleState& s, NativeCall& call) { s.lists.drop(intArg(call, 0)); }

// --- objects ---

void createObj(OleState& s, NativeCall& call) {
  std::string name;
  if (!Args(call).text(0, name)) return;
  // Plug-ins are loaded before the lookup, as they may be what registers the class.
  const std::vector<OlePluginResult> plugins = oleLoadPreferredPlugins();
  std::shared_ptr<OleObject> o = oleCreate(name);
  if (!o) {
    // A plug-in that did not load may be why: its code, and every reason.
    std::string why = "no automation class is registered as " + name;
    for (const OlePluginResult& p : plugins) why += "; " + p.message;
    // The first plug-in's code stands for the failure and the message carries them all. Nothing is
    // raised: the caller gets id 0 and finds the reason through LAST_EXCEPTION.
    s.record(plugins.empty() ? kOleNoClass : plugins.front().code, why);
    return setResultId(call, 0);
  }
  setResultId(call, s.objects.add(std::move(o)));
}

// INVOKE and SET_PROPERTY: a failure raises OLE_ERROR and is recorded.
void invokeOrPut(OleState& s, NativeCall& call, OleDispatch kind, std::optional<OleValue::Kind> valueKind) {
  const std::int32_t object = intArg(call, 0);
  std::string member;
  if (!Args(call).text(1, member)) {
    s.record(kOleUnknownName, "no member name was given");
    return call.raise(kOleError);
  }
  OleValue put;
  // Without a value the arguments are object, member, list; with one they are object, member,
  // value, list, so the list moves from index 2 to 3.
  std::size_t listAt = 2;
  if (valueKind) {
    listAt = 3;
    if (*valueKind == OleValue::Kind::Text) {
      std::string t;
      Args(call).text(2, t);
      put = OleValue::ofText(std::move(t));
    } else if (*valueKind == OleValue::Kind::Number) {
      core::Number n;
      // A NULL number leaves put empty, but it is still passed on below, so the member gets a put
      // value either way. A NULL boolean is handled alike.
      if (Args(call).number(2, n)) put = OleValue::ofNumber(n.toDouble());
    } else {
      bool b = false;
      if (Args(call).boolean(2, b)) put = OleValue::ofBoolean(b);
    }
  }
  ArgList* list = nullptr;
  // An error raised while reading the arguments ends the row before the member is called, so the
  // object sees no half-read call.
  if (call.raised()) return;
  if (!listArg(s, call, listAt, list)) {
    s.record(kOleBadHandle, "the argument list names no list");
    return call.raise(kOleError);
  }
  OleValue result;
  std::optional<std::string> message;
  // The result has no output argument here and is dropped; an object in it is let go on return.
  const std::uint32_t code = callMember(s, object, member, kind, list, valueKind ? &put : nullptr, result, message);
  if (code != 0) {
    s.record(code, message);
    call.raise(kOleError);
  }
}

enum class Want : std::uint8_t { Text, Number, Object, Boolean };

// Converts a result to the kind asked for, as a VARIANT's type change does.
bool convert(const OleValue& v, Want want, OleValue& out) {
  using K = OleValue::Kind;
  // An empty value converts to every kind: "", 0, false or no object. An answer of false leaves
  // out untouched, and getOrInvoke reports it as a type mismatch.
  switch (want) {
    case Want::Text:
      if (v.kind == K::Text) out = v;
      else if (v.kind == K::Empty) out = OleValue::ofText("");
      else if (v.kind == K::Boolean) out = OleValue::ofText(v.boolean ? "True" : "False");
      else if (v.kind == K::Number) {
        auto n = core::Number::fromDouble(v.number);
        if (!n.ok()) return false;
        out = OleValue::ofText(n->toText());
      } else return false;
      return true;
    case Want::Number:
      if (v.kind == K::Number) out = v;
      else if (v.kind == K::Empty) out = OleValue::ofNumber(0);
      else if (v.kind == K::Boolean) out = OleValue::ofNumber(v.boolean ? -1 : 0);
      else if (v.kind == K::Text) {
        auto n = core::Number::fromText(v.text);
        // Text that does not parse as a number fails the conversion instead of counting as 0.
        if (!n.ok()) return false;
        out = OleValue::ofNumber(n->toDouble());
      } else return false;
      return true;
    case Want::Boolean:
      if (v.kind == K::Boolean) out = v;
      else if (v.kind == K::Empty) out = OleValue::ofBoolean(false);
      else if (v.kind == K::Number) out = OleValue::ofBoolean(v.number != 0);
      else if (v.kind == K::Text && (strcasecmp(v.text.c_str(), "true") == 0 || strcasecmp(v.text.c_str(), "false") == 0))
        out = OleValue::ofBoolean(strcasecmp(v.text.c_str(), "true") == 0);
      else return false;
      return true;
    case Want::Object:
      // An object is never made from text, a number or a boolean. An empty value passes and
      // reaches the caller as id 0.
      if (v.kind != K::Object && v.kind != K::Empty) return false;
      out = v;
      return true;
  }
  return false;
}

// The INVOKE_ and GET_ functions.
void getOrInvoke(OleState& s, NativeCall& call, OleDispatch kind, Want want) {
  const std::int32_t object = intArg(call, 0);
  std::string member;
  ArgList* list = nullptr;
  if (!Args(call).text(1, member) || call.raised()) return call.raise(kOleError);
  if (!listArg(s, call, 2, list)) return call.raise(kOleError);
  OleValue result;
  std::optional<std::string> message;
  const std::uint32_t code = callMember(s, object, member, kind, list, nullptr, result, message);
  if (code != 0) {
    s.record(code, message);
    return call.raise(kOleError);
  }
  OleValue v;
  // The member has already run by now, so a failed conversion raises the error but does not undo
  // what the call did.
  if (!convert(result, want, v)) {
    s.record(kOleTypeMismatch, std::nullopt);
    return call.raise(kOleError);
  }
  Args args(call);
  const std::size_t r = call.resultIndex();
  int rc = 0;
  switch (want) {
    case Want::Text: rc = args.setText(r, v.text); break;
    case Want::Number: {
      auto n = core::Number::fromDouble(v.number);
      // A double that core::Number cannot hold is returned as NULL rather than raised.
      rc = n.ok() ? args.setNumber(r, *n) : args.setNull(r);
      break;
    }
    case Want::Boolean: rc = args.setBoolean(r, v.boolean); break;
    // Each object result takes a new id, even when the object already has one. The caller has to
    // release every id before the table lets go of the object.
    case Want::Object: rc = args.setInteger(r, v.object ? s.objects.add(v.object) : 0); break;
  }
  if (rc != 0 && !call.raised()) call.raise(kOleError);
}

void releaseObj(OleState& s, NativeCall& call) {
  if (!s.objects.drop(intArg(call, 0))) call.raise(kOleError);
}

// Needs no state and answers true for every session that has this table.
void isSupported(OleState&, NativeCall& call) {
  if (Args(call).setBoolean(call.resultIndex(), true) != 0) call.raise(kOleError);
}

// LAST_EXCEPTION: the code once (unsigned, as TOOL_ERR gives codes), then
// 0; with MESSAGE also the description once.
void lastException(OleState& s, NativeCall& call, bool withMessage) {
  Args args(call);
  // The code is read and cleared at once, so a second call answers 0. The message has its own
  // life: asking for the code alone leaves it for a later call with MESSAGE.
  const std::uint32_t code = s.lastCode.value_or(0);
  s.lastCode.reset();
  if (withMessage) {
    args.setText(0, s.lastMessage.value_or(""));
    s.lastMessage.reset();
  }
  // Going through a 64-bit integer keeps codes with the high bit set positive: 0xA0000005 is given
  // as 2684354565.
  if (args.setNumber(call.resultIndex(), core::Number::fromInt64(code)) != 0) call.raise(kOleError);
}

// Builds the 22 rows. Their order is what ties each to its OLE2 routine, so a row must not be
// moved or inserted alone.
engine::native::NativeTable oleTable(std::shared_ptr<OleState> state) {
  // The rows hold a plain pointer, and the shared_ptr here ends with this function. The caller
  // must keep its own reference for as long as the table is in use.
  OleState* s = state.get();
  // Binds the state and wraps a function of (state, call) as a table entry; fn is copied into the
  // entry.
  auto row = [s](auto fn) { return engine::native::NativeEntry([s, fn](NativeCall& call) { fn(*s, call); }); };
  using K = OleValue::Kind;
  return {
      row(createArglist),
      row([](OleState& st, NativeCall& c) { addArg(st, c, K::Text); }),
      row([](OleState& st, NativeCall& c) { addArg(st, c, K::Number); }),
      row([](OleState& st, NativeCall& c) { addArg(st, c, K::Boolean); }),
      row([](OleState& st, NativeCall& c) { addArg(st, c, K::Object); }),
      row(destroyArglist),
      row(createObj),
      row([](OleState& st, NativeCall& c) { invokeOrPut(st, c, OleDispatch::Method, std::nullopt); }),
      row([](OleState& st, NativeCall& c) { getOrInvoke(st, c, OleDispatch::Method, Want::Number); }),
      row([](OleState& st, NativeCall& c) { getOrInvoke(st, c, OleDispatch::Method, Want::Text); }),
      row([](OleState& st, NativeCall& c) { getOrInvoke(st, c, OleDispatch::Method, Want::Object); }),
      row([](OleState& st, NativeCall& c) { invokeOrPut(st, c, OleDispatch::PropertyPut, K::Text); }),
      row([](OleState& st, NativeCall& c) { invokeOrPut(st, c, OleDispatch::PropertyPut, K::Number); }),
      row([](OleState& st, NativeCall& c) { invokeOrPut(st, c, OleDispatch::PropertyPut, K::Boolean); }),
      row([](OleState& st, NativeCall& c) { getOrInvoke(st, c, OleDispatch::PropertyGet, Want::Number); }),
      row([](OleState& st, NativeCall& c) { getOrInvoke(st, c, OleDispatch::PropertyGet, Want::Text); }),
      row([](OleState& st, NativeCall& c) { getOrInvoke(st, c, OleDispatch::PropertyGet, Want::Object); }),
      row([](OleState& st, NativeCall& c) { getOrInvoke(st, c, OleDispatch::PropertyGet, Want::Boolean); }),
      row(releaseObj),
      row(isSupported),
      row([](OleState& st, NativeCall& c) { lastException(st, c, false); }),
      row([](OleState& st, NativeCall& c) { lastException(st, c, true); }),
  };
}

}  // namespace

// Adds the test classes and the provider once per process. The provider then makes a fresh state
// for each session, so ids and the last failure are not shared between sessions, though the class
// registry is.
void qzdoleregister() {
  static std::once_flag once;
  std::call_once(once, [] {
    oleRegisterTestClasses();
    builtin::addNativeProvider([](builtin::PackageSession& packages) {
      auto state = std::make_shared<OleState>();
      packages.addNatives("OLE2", oleTable(state));
      // The session takes over the state. Moving the shared_ptr does not move the state itself, so
      // the pointers held by the rows stay good.
      packages.keep(std::move(state));
    });
  });
}

}  // namespace qz
