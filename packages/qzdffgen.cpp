// GENERATE_FOREIGN's texts: a package whose subprograms call the
// functions registered in one foreign library. Every fixed piece of text is
// a string of module qzdff in the resource file, filled in with the
// positional formatter. The body binds one internal subprogram per function
// to the foreign-call slot (its first parameter is the function's handle)
// and, when the package starts, loads the library and registers every
// function again. Names become identifiers only when they are identifiers;
// the library's directory and name are written as literals with their
// quotes doubled, so no name can change what the package does.
#include <array>
#include <cctype>
#include <mutex>

#include "common/env.h"
#include "foundation/qzprf.h"
#include "foundation/qzxst.h"
#include "packages/qzdff.h"

namespace qz {

namespace {

constexpr std::size_t kMaxIdentifier = 30;
// Lists and fetched texts are made in buffers of this size.
constexpr std::size_t kPiece = 2048;

// The texts, by their number in the resource file.
enum Text : int {
  kSpecOpen = 1, kSpecEnd, kBodyOpen, kBodyEnd, kSpecFunction, kSpecProcedure, kBodyFunction, kBodyProcedure,
  kHandleParam, kListFirst, kListSeparator, kByReference, kArgFirst, kHandleVar, kDefaultPackage,
  kDefaultShortName, kLoadLibrary, kRegisterFunction, kRegisterParameter, kInitialisation, kLibraryVar,
  kRegisterReturn, kBodyPointerFunction,
};

bool isIdentifier(std::string_view s) {
  if (s.empty() || s.size() > kMaxIdentifier || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#') return false;
  }
  return true;
}

std::string literal(const std::optional<std::string>& text) {
  if (!text) return "NULL";
  std::string out = "'";
  for (char c : *text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A Halvec type code as the registration gives it, else the C type's
// default (NUMBER where neither names one, so the package compiles).
int hvsType(int hvs, int c) {
  if (hvs >= kHvsInteger && hvs <= kHvsPointer) return hvs;
  const int d = ffiDefaultHvsType(c);
  return d != kHvsNull ? d : kHvsNumber;
}

std::string_view declType(int hvs) {
  constexpr std::string_view names[] = {"NUMBER", "HVS_INTEGER", "NUMBER", "VARCHAR2", "qnt_ffi.pointerType"};
  return names[hvs];
}

std::string_view internalType(int hvs) { return hvs == kHvsPointer ? "qnt_ffi.handleType" : declType(hvs); }

std::string_view hvsCodeName(int hvs) {
  constexpr std::string_view names[] = {"qnt_ffi.hvs_null", "qnt_ffi.hvs_hvs_integer", "qnt_ffi.hvs_number",
                                        "qnt_ffi.hvs_varchar2", "qnt_ffi.hvs_hvs_pointer"};
  return hvs >= 0 && hvs <= kHvsPointer ? names[hvs] : names[0];
}

std::string cCodeName(int c) {
  constexpr std::string_view base[] = {"c_void", "c_char", "c_short", "c_int", "c_long", "c_float", "c_double"};
  constexpr std::string_view ptr[] = {"c_dvoid_ptr", "c_char_ptr", "c_short_ptr", "c_int_ptr",
                                      "c_long_ptr", "c_float_ptr", "c_double_ptr"};
  if (c >= 0 && c <= kCDouble) return "qnt_ffi." + std::string(base[c]);
  if (c >= kCVoidPtr && c <= kCDoublePtr) return "qnt_ffi." + std::string(ptr[c - kCVoidPtr]);
  return std::to_string(c);  // no name: the registration refuses it when the package starts
}

bool byReference(int c) { return c > kCVoidPtr && c <= kCDoublePtr; }

// The leading identifier part of the library's file name (its directories
// are no part of it); empty when there is none.
std::string shortName(const std::optional<std::string>& name) {
  std::string s;
  if (!name) return s;
  std::string_view n = *name;
  if (const auto slash = n.rfind('/'); slash != std::string_view::npos) n.remove_prefix(slash + 1);
  for (char c : n) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
    s += c;
  }
  // Room for the suffixes the body's variables take.
  if (s.size() > kMaxIdentifier - 8) s.resize(kMaxIdentifier - 8);
  return isIdentifier(s) ? s : std::string();
}

// Fills a text in; the result has room for the text and every argument.
common::MsgCode fill(common::Env& env, std::string& out, std::string_view format,
                     std::initializer_list<std::string_view> texts, std::initializer_list<std::int32_t> ints = {}) {
  std::size_t size = format.size() + 16 * ints.size() + 2;  // the formatter keeps two bytes
  for (std::string_view t : texts) size += t.size();
  return qzxstprintf(env, out, size, format, std::span(texts.begin(), texts.size()),
                     std::span(ints.begin(), ints.size()));
}

class Writer {
 public:
  Writer(common::Env& env, const FfiTextSource& texts) : env_(env), texts_(texts) {}
  // The text of that number, fetched once.
  const std::string* text(int number) {
    std::string& t = fetched_[static_cast<std::size_t>(number)];
    if (t.empty() && texts_(env_, common::msgcode("qzdff", static_cast<std::uint32_t>(number)), t)) return nullptr;
    return &t;
  }
  // Adds text `number` filled in to `to`; false with the error pushed.
  bool add(std::string& to, int number, std::initializer_list<std::string_view> strings) {
    const std::string* t = text(number);
    std::string piece;
    if (!t || fill(env_, piece, *t, strings)) return false;
    to += piece;
    return true;
  }

 private:
  common::Env& env_;
  const FfiTextSource& texts_;
  std::array<std::string, 24> fetched_;
};

// Builds one of the lists A, B or C: the working text is filled in once per
// parameter, and the separator it brings in carries the next pattern.
template <class Args>
bool buildList(common::Env& env, std::string start, std::size_t n, Args&& args, std::string& result) {
  result.clear();
  std::string working = std::move(start);
  for (std::size_t j = 0; j < n; ++j) {
    if (args(j, working, result)) return false;
    working = result;
  }
  return true;
}

}  // namespace

common::MsgCode qzdffgenerate(common::Env& env, const FfiTextSource& texts, const FfiLibrary& library,
                              std::optional<std::string> packageName, FfiUnits& out) {
  Writer w(env, texts);
  // A failed read or fill has pushed its error.
  auto failed = [&env] { return env.errors().last(); };
  auto refuse = [&env](const std::string& reason) {
    env.errors().push(kFfiNoUnit, {reason});
    return kFfiNoUnit;
  };
  std::string shortN = shortName(library.name);
  if (shortN.empty()) {
    const std::string* t = w.text(kDefaultShortName);
    if (!t) return failed();
    shortN = *t;
  }
  std::string pkg;
  if (packageName) {
    pkg = *packageName;
  } else if (!w.add(pkg, kDefaultPackage, {shortN})) {
    return failed();
  }
  if (!isIdentifier(pkg)) return refuse("the package name " + pkg + " is no identifier");
  if (!isIdentifier(shortN + "_LIB")) return refuse("the short name " + shortN + " is no identifier");
  for (const auto& f : library.functions) {
    // Each function's handle variable adds "_F" to its name, the internal
    // subprogram "I_" before it.
    if (!isIdentifier(f->name) || f->name.size() > kMaxIdentifier - 2)
      return refuse("the function name " + f->name + " is no identifier of at most 28 bytes");
  }
  std::string& spec = out.specification;
  std::string& body = out.body;
  spec.clear();
  body.clear();
  if (!w.add(spec, kSpecOpen, {pkg}) || !w.add(body, kBodyOpen, {pkg})) return failed();
  // The library's handle variable even without functions: the
  // initialisation part loads the library into it.
  if (!w.add(body, kLibraryVar, {shortN})) return failed();
  if (!library.functions.empty()) {
    for (const auto& f : library.functions)
      if (!w.add(body, kHandleVar, {f->name})) return failed();
    const std::string* listFirst = w.text(kListFirst);
    const std::string* listSep = w.text(kListSeparator);
    const std::string* byRef = w.text(kByReference);
    const std::string* argFirst = w.text(kArgFirst);
    const std::string* handle = w.text(kHandleParam);
    if (!listFirst || !listSep || !byRef || !argFirst || !handle) return failed();
    for (const auto& f : library.functions) {
      const std::size_t n = f->params.size();
      auto declarations = [&](bool internal) {
        return [&, internal](std::size_t j, const std::string& working, std::string& result) {
          const FfiParam& p = f->params[j];
          const int t = hvsType(p.hvs, p.c);
          const std::string_view mode = byReference(p.c) ? std::string_view(*byRef) : "";
          const std::string_view type = internal ? internalType(t) : declType(t);
          const std::string_view sep = j + 1 < n ? std::string_view(*listSep) : "";
          return qzxstprintf(env, result, kPiece, working, std::array{mode, type, sep},
                             std::array{static_cast<std::int32_t>(j)});
        };
      };
      auto arguments = [&](std::size_t j, const std::string& working, std::string& result) {
        const std::string_view sep = j + 1 < n ? std::string_view(*argFirst) : "";
        return qzxstprintf(env, result, kPiece, working, std::array{sep}, std::array{static_cast<std::int32_t>(j)});
      };
      std::string a, b, c;
      if (!buildList(env, *listFirst, n, declarations(false), a) ||
          !buildList(env, *listFirst, n, declarations(true), b) || !buildList(env, *argFirst, n, arguments, c))
        return failed();
      const std::string_view open = n ? "(" : "", close = n ? ")" : "", comma = n ? ", " : "";
      const std::string_view name = f->name;
      if (f->cReturn != kCVoid) {
        const int rt = hvsType(f->hvsReturn, f->cReturn);
        if (!w.add(spec, kSpecFunction, {name, open, a, close, declType(rt)}) ||
            !w.add(body, rt == kHvsPointer ? kBodyPointerFunction : kBodyFunction,
                   {name, *handle, comma, b, internalType(rt), name, name, open, a, close, declType(rt), name, name,
                    c}))
          return failed();
      } else if (!w.add(spec, kSpecProcedure, {name, open, a, close}) ||
                 !w.add(body, kBodyProcedure, {name, *handle, comma, b, name, name, open, a, close, name, name, c})) {
        return failed();
      }
    }
  }
  if (!w.add(body, kInitialisation, {}) ||
      !w.add(body, kLoadLibrary, {shortN, literal(library.dir), literal(library.name)}))
    return failed();
  for (const auto& f : library.functions) {
    const std::string_view name = f->name;
    if (!w.add(body, kRegisterFunction,
               {name, shortN, name, f->callStd == 1 ? "qnt_ffi.pascal_std" : "qnt_ffi.c_std"}) ||
        !w.add(body, kRegisterReturn, {name, cCodeName(f->cReturn), hvsCodeName(f->hvsReturn)}))
      return failed();
    for (const FfiParam& p : f->params)
      if (!w.add(body, kRegisterParameter, {name, cCodeName(p.c), hvsCodeName(p.hvs)})) return failed();
  }
  if (!w.add(spec, kSpecEnd, {}) || !w.add(body, kBodyEnd, {})) return failed();
  return 0;
}

common::MsgCode qzdffdefaulttext(common::Env& env, common::MsgCode code, std::string& text) {
  // Sessions without texts of their own (hvrun, the database's sessions)
  // read the library's resource file, once per process.
  // The file lives as long as the process: destroyed among the other
  // statics at exit, it would outlive the resource layer's own registry.
  static std::mutex mutex;
  static qzprf* file = nullptr;
  std::lock_guard lock(mutex);
  if (!file) {
    qzprfattrs a;
    a.mask = kQzprfResourceName;
    file = qzprfcreate(env, a).release();
  }
  if (!file) return env.errors().last();
  const common::DecodedCode d = common::decode(code);
  return qzprftext(env, *file, std::string(d.name()) + "s" + std::to_string(d.number), text, kQzprfWhole, true);
}

}  // namespace qz
