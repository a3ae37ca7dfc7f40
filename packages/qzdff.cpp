// QNT_FFI: the foreign libraries a session loaded and the functions it registered in them.
#include "packages/qzdff.h"

#include <algorithm>
#include <array>

#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltsession.h"

namespace qz {

using builtin::Args;
using builtin::HandleId;
using builtin::HandleKind;
using engine::native::NativeCall;

// Keeps the foreign libraries a session has loaded and the functions registered in them, and
// serves the calls that manage both. A library record pairs one module with a count of its loads;
// its functions hold addresses resolved from that module and a signature rebuilt whenever their
// types change. Callers hold only handle ids, which each call turns back into records, so a record
// and its ids must go together. A library is loaded first, then a function is registered, then its
// return type and its parameters in order.
int ffiParamSize(int c) {
  switch (c) {
    case kCChar: return 1;
    case kCShort: return 2;
    case kCInt: return 4;
    case kCLong: return 8;
    case kCFloat: return 4;
    case kCDouble: return 8;
    // The seven pointer codes, 16 to 22, take 8 bytes each. Void and unknown codes give 0, which
    // registerParameter refuses.
    default: return c >= kCVoidPtr && c <= kCDoublePtr ? 8 : 0;
  }
}

// A pointer to a number defaults to the type of the value it points at, and a char pointer to
// text. Void and unknown codes map to the null type.
int ffiDefaultHvsType(int c) {
  switch (c) {
    case kCChar: case kCCharPtr: return kHvsVarchar2;
    case kCShort: case kCInt: case kCLong: case kCShortPtr: case kCIntPtr: case kCLongPtr: return kHvsInteger;
    case kCFloat: case kCDouble: case kCFloatPtr: case kCDoublePtr: return kHvsNumber;
    case kCVoidPtr: return kHvsPointer;
    default: return kHvsNull;
  }
}

namespace {

// The C form of a type code; false for codes that have none.
bool cTypeOf(int c, os::CType& out) {
  switch (c) {
    // Void has a C form here although its parameter size is 0, because a function may return it.
    case kCVoid: out = os::CType::Void; return true;
    case kCChar: out = os::CType::Char; return true;
    case kCShort: out = os::CType::Short; return true;
    case kCInt: out = os::CType::Int; return true;
    case kCLong: out = os::CType::Long; return true;
    case kCFloat: out = os::CType::Float; return true;
    case kCDouble: out = os::CType::Double; return true;
    default:
      if (c >= kCVoidPtr && c <= kCDoublePtr) {
        out = os::CType::Pointer;
        return true;
      }
      return false;
  }
}

}  // namespace

void FfiFunction::prepare() {
  // Dropping the old signature first means that an early return below leaves null, not a signature
  // of the previous types.
  signature.reset();
  hasText = writesBack = false;
  for (const FfiParam& p : params) {
    hasText |= p.c == kCCharPtr;
    // Covers codes 17 to 22. A void pointer, 16, is passed as a plain value and nothing is written
    // back for it.
    writesBack |= p.c >= kCCharPtr && p.c <= kCDoublePtr;
  }
  os::CType result{};
  if (!cTypeOf(cReturn, result)) return;
  std::vector<os::CType> types;
  for (const FfiParam& p : params) {
    os::CType t{};
    if (!cTypeOf(p.c, t)) return;
    types.push_back(t);
  }
  signature = os::ForeignSignature::make(result, types);
}

// The loop ends only because loads above zero implies a module: without one unloadOnce returns
// without lowering the count. Code that changes either field must keep the two in step.
FfiLibrary::~FfiLibrary() {
  while (loads > 0) unloadOnce();
}

void FfiLibrary::unloadOnce() {
  if (!module || loads == 0) return;
  // Each load made one open, so each unload makes one close: after three loads the module is
  // forgotten at the third unload. The null module then makes the next registerLibrary resolve the
  // functions again.
  os::closeForeign(module);
  if (--loads == 0) module = nullptr;
}

FfiLibrary* FfiState::findLibrary(const std::optional<std::string>& name) {
  for (const auto& l : libraries_) {
    // A library without a name matches only a search without one. The directory is not compared,
    // so one name stands for one record.
    if (name ? l->name == name : !l->name) return l.get();
  }
  return nullptr;
}

void FfiState::destroy(FfiLibrary* library) {
  auto it = std::find_if(libraries_.begin(), libraries_.end(), [&](const auto& l) { return l.get() == library; });
  if (it == libraries_.end()) return;
  builtin::HandleTable& handles = packages_.handles();
  // The ids go before the record does, so none can lead to a function whose library pointer is
  // dead. The handle table was also given a shared pointer to the library, so both holders must
  // let go before the destructor can release the module.
  for (const auto& f : library->functions) handles.take(f->id, HandleKind::ForeignFunction);
  handles.take(library->id, HandleKind::ForeignLibrary);
  libraries_.erase(it);
}

namespace {

void fail(NativeCall& call, common::MsgCode code = 0, std::initializer_list<std::string_view> args = {}) {
  // With code 0 only the exception is raised, for callers whose message is already pushed or who
  // have none.
  if (code) builtin::PackageSession::of(call).errors().push(code, args);
  call.raise(kFfiError);
}

std::optional<std::string> textArg(NativeCall& call, std::size_t i) {
  std::string v;
  // A missing text comes back as no value; callers check raised() to tell a failure from a plain
  // NULL.
  if (!Args(call).text(i, v)) return std::nullopt;
  return v;
}

// The record of a handle argument: null when the handle is NULL (nothing
// raised) or names no live record (FFI_ERROR raised).
template <class T>
T* recordArg(NativeCall& call, std::size_t i, HandleKind kind, bool& isNull) {
  HandleId id = 0;
  // Zero counts as NULL, since it is also the result the calls give when they have no record to
  // name.
  isNull = !Args(call).handle(i, id) || id == 0;
  if (isNull) return nullptr;
  T* r = builtin::PackageSession::of(call).handles().get<T>(id, kind);
  if (!r) {
    // A forged or stale handle: say which, as the other packages do.
    const std::string shown = std::to_string(id);
    fail(call, kind == HandleKind::ForeignLibrary ? kFfiBadLibrary : kFfiBadFunction, {shown});
  }
  return r;
}

void setResult(NativeCall& call, HandleId id) {
  // Raises only if nothing has been raised yet, so an earlier exception is kept.
  if (Args(call).setHandle(call.resultIndex(), id) != 0 && !call.raised()) call.raise(kFfiError);
}

// Resolves a function's entry in its library's module: its name, else
// the name with a leading underscore.
void resolve(FfiFunction& f) {
  const FfiLibrary& l = *f.library;
  // For "add" this tries "add" and then "_add". If neither exists the entry stays null.
  f.entry = os::foreignSymbol(l.module, f.name);
  if (!f.entry) f.entry = os::foreignSymbol(l.module, "_" + f.name);
}

// REGISTER_LIBRARY and LOAD_LIBRARY (DIRNAME, LIBNAME).
void registerLibrary(FfiState& s, NativeCall& call) {
  std::optional<std::string> dir = textArg(call, 0);
  std::optional<std::string> name = textArg(call, 1);
  if (call.raised()) return;
  FfiLibrary* l = s.findLibrary(name);
  if (!l) {
    auto made = std::make_shared<FfiLibrary>();
    made->dir = dir;
    made->name = name;
    made->id = s.packages().handles().add(HandleKind::ForeignLibrary, made);
    l = made.get();
    s.libraries().push_back(std::move(made));
  } else if (l->dir != dir) {
    // The name alone identifies the library, so another directory redirects the existing record
    // and its handle stays good. One load of the earlier module is given back.
    l->dir = dir;
    l->unloadOnce();
  }
  std::string error;
  // The path is the directory and the name joined as they stand, so the directory must end in its
  // own separator.
  void* module = name ? os::openForeign(l->path(), error) : nullptr;
  if (!module) {
    if (!name) error = "no library name";
    // Copied before destroy, which may free the record. A failed load drops the whole record,
    // including functions registered after earlier loads.
    const std::string path = l->path();
    s.destroy(l);
    setResult(call, 0);
    fail(call, kFfiLoadFailed, {path, error});
    return;
  }
  // Each successful open is one more load of the same module.
  const bool reloaded = l->module == nullptr || l->module != module;
  if (l->module && l->module != module) {
    // Another file under the same name: the earlier loads go first.
    while (l->loads > 0) l->unloadOnce();
  }
  l->module = module;
  ++l->loads;
  // Entry addresses belong to a mapping: a library mapped afresh resolves
  // its registered functions again.
  if (reloaded) {
    for (const auto& f : l->functions) resolve(*f);
  }
  setResult(call, l->id);
}

void unloadLibrary(FfiState&, NativeCall& call) {
  bool isNull = false;
  // A NULL handle does nothing, while a stale one raises. The record and its ids survive the last
  // unload, so the library can be loaded again under the same handle.
  if (auto* l = recordArg<FfiLibrary>(call, 0, HandleKind::ForeignLibrary, isNull)) l->unloadOnce();
}

void findLibrary(FfiState& s, NativeCall& call) {
  std::optional<std::string> name = textArg(call, 0);
  FfiLibrary* l = s.findLibrary(name);
  setResult(call, l ? l->id : 0);
  if (!l) fail(call);
}

// REGISTER_FUNCTION (library, FUNCNAME, CALLSTD).
void registerFunction(FfiState& s, NativeCall& call) {
  bool isNull = false;
  FfiLibrary* l = recordArg<FfiLibrary>(call, 0, HandleKind::ForeignLibrary, isNull);
  std::optional<std::string> name = textArg(call, 1);
  std::int32_t callStd = 0;
  Args(call).integer(2, callStd);
  if (call.raised() || !l || !name) {
    setResult(call, 0);
    // A NULL library gets its own message. A dead handle has already pushed one in recordArg, so
    // the plain exception is enough there.
    if (isNull) fail(call, kFfiNullLibrary);
    else fail(call);
    return;
  }
  auto it = std::find_if(l->functions.begin(), l->functions.end(), [&](const auto& f) { return f->name == *name; });
  std::shared_ptr<FfiFunction> f;
  if (it != l->functions.end()) {
    f = *it;
    // Registering a name again keeps the record and its id, so handles already given out still
    // work. Everything else starts afresh, including the parameter list, and the id is saved
    // because the reset clears it.
    const HandleId id = f->id;
    *f = FfiFunction{};
    f->id = id;
  } else {
    f = std::make_shared<FfiFunction>();
    f->id = s.packages().handles().add(HandleKind::ForeignFunction, f);
    l->functions.push_back(f);
  }
  f->library = l;
  f->name = *name;
  f->callStd = callStd;
  f->prepare();
  resolve(*f);
  if (!f->entry) {
    // An unresolved function leaves neither a handle nor a record behind, even if the name was
    // registered before.
    s.packages().handles().take(f->id, HandleKind::ForeignFunction);
    std::erase(l->functions, f);
    setResult(call, 0);
    fail(call, kFfiNoFunction, {*name, l->dir.value_or(""), l->name.value_or("")});
    return;
  }
  setResult(call, f->id);
}

FfiFunction* functionArg(NativeCall& call) {
  bool isNull = false;
  FfiFunction* f = recordArg<FfiFunction>(call, 0, HandleKind::ForeignFunction, isNull);
  if (isNull) fail(call, kFfiNullFunction);
  return f;
}

// The Halvec type given, else the C type's default.
int hvsTypeArg(NativeCall& call, std::size_t i, int c) {
  std::int32_t v = 0;
  // A given type code is taken as it stands, without a check against the C type.
  return Args(call).integer(i, v) ? v : ffiDefaultHvsType(c);
}

void registerParameter(FfiState&, NativeCall& call) {
  FfiFunction* f = functionArg(call);
  if (!f) return;
  std::int32_t c = 0;
  Args(call).integer(1, c);
  const int hvs = hvsTypeArg(call, 2, c);
  if (call.raised()) return;
  const int size = ffiParamSize(c);
  if (size == 0) return fail(call, kFfiBadParamType);
  // The limit is 240 bytes: thirty pointers of 8 bytes fit and the next parameter is refused. Both
  // checks come before any change, so a refused parameter leaves the function as it was.
  if (f->paramBytes + size > kFfiParamBytes) return fail(call, kFfiTooManyBytes);
  f->paramBytes += size;
  f->params.push_back({hvs, c, size});
  f->prepare();
}

void registerReturn(FfiState&, NativeCall& call) {
  FfiFunction* f = functionArg(call);
  if (!f) return;
  std::int32_t c = 0;
  Args(call).integer(1, c);
  const int hvs = hvsTypeArg(call, 2, c);
  if (call.raised()) return;
  // The code is stored unchecked: one without a C form leaves the signature null after prepare.
  // Calling again replaces the earlier return type.
  f->cReturn = c;
  f->hvsReturn = hvs;
  f->prepare();
}

// FIND_FUNCTION (library handle or NULL, LIBNAME, FUNCNAME).
void findFunction(FfiState& s, NativeCall& call) {
  bool isNull = false;
  FfiLibrary* l = recordArg<FfiLibrary>(call, 0, HandleKind::ForeignLibrary, isNull);
  std::optional<std::string> libName = textArg(call, 1);
  std::optional<std::string> name = textArg(call, 2);
  // Only a NULL handle falls back to the library name. A dead handle has already raised, and l
  // stays null.
  if (isNull) l = s.findLibrary(libName);
  FfiFunction* f = nullptr;
  if (l && name) {
    for (const auto& g : l->functions) {
      // The loop need not stop at a match, since registerFunction keeps names unique within a
      // library.
      if (g->name == *name) f = g.get();
    }
  }
  setResult(call, f ? f->id : 0);
  if (!f) fail(call);
}

void generateForeign(FfiState& s, NativeCall& call);

}  // namespace

engine::native::NativeTable qzdfftable(FfiState& state) {
  // The entries keep this pointer, so the state must outlive the table.
  FfiState* s = &state;
  auto row = [s](void (*fn)(FfiState&, NativeCall&)) {
    return engine::native::NativeEntry([s, fn](NativeCall& call) { fn(*s, call); });
  };
  // The order is the row order callers rely on. Registering and loading a library are two rows
  // served by one function.
  return {row(generateForeign), row(registerFunction), row(registerParameter), row(registerReturn),
          row(findFunction),    row(registerLibrary),  row(registerLibrary),   row(unloadLibrary),
          row(findLibrary)};
}

namespace {

void generateForeign(FfiState& s, NativeCall& call) {
  bool isNull = false;
  FfiLibrary* l = recordArg<FfiLibrary>(call, 0, HandleKind::ForeignLibrary, isNull);
  if (isNull) return fail(call, kFfiNullLibrary);
  if (!l) return;
  builtin::PackageSession& packages = s.packages();
  // Uses the session's own text source if it has one, else the library's default.
  const FfiTextSource texts = packages.texts() ? FfiTextSource(packages.texts()) : FfiTextSource(qzdffdefaulttext);
  FfiUnits units;
  // A non-zero code has already been pushed by the generator, so only the exception is added.
  if (qzdffgenerate(packages.env(), texts, *l, textArg(call, 1), units)) return fail(call);
  // The specification and its body replace the old package together.
  std::string error;
  const std::array<std::string, 2> sources{std::move(units.specification), std::move(units.body)};
  if (!packages.createUnits(sources, error)) {
    // A session's own unit maker leaves its error on the stack.
    if (error.empty()) fail(call);
    else fail(call, kFfiNoUnit, {error});
  }
}

}  // namespace

}  // namespace qz
