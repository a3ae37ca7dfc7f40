// GENERATE_FOREIGN's texts: a package whose subprograms call the
// functions registered in one foreign library. The body binds one internal
// subprogram per function to the foreign-call slot (its first parameter is
// the function's handle) and, when the package starts, loads the library
// and registers every function again. Names become identifiers only when
// they are identifiers; the library's directory and name are written as
// literals with their quotes doubled.
#include <cctype>

#include "packages/qzdff.h"

namespace qz {

namespace {

constexpr std::size_t kMaxIdentifier = 30;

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

// A Halvec type code as the registration gives it, else the C type's default.
int hvsType(int hvs, int c) {
  if (hvs >= kHvsInteger && hvs <= kHvsPointer) return hvs;
  const int d = ffiDefaultHvsType(c);
  return d != kHvsNull ? d : kHvsNumber;
}

std::string_view declType(int hvs) {
  constexpr std::string_view names[] = {"NUMBER", "HVS_INTEGER", "NUMBER", "VARCHAR2", "qnt_ffi.pointerType"};
  return names[hvs];
}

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

// The short name: the library name up to its first character that is not
// a letter, digit or underscore; FOREIGN when that leaves no identifier.
std::string shortName(const std::optional<std::string>& name) {
  std::string s;
  if (name) {
    // The file name only: a path's directories are no part of it.
    std::string_view n = *name;
    if (const auto slash = n.rfind('/'); slash != std::string_view::npos) n.remove_prefix(slash + 1);
    for (char c : n) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
      s += c;
    }
  }
  // Room for the suffixes the body's variables take.
  if (s.size() > kMaxIdentifier - 8) s.resize(kMaxIdentifier - 8);
  return isIdentifier(s) ? s : "FOREIGN";
}

}  // namespace

bool qzdffgenerate(const FfiLibrary& library, std::optional<std::string> packageName, FfiUnits& out,
                   std::string& error) {
  const std::string shortN = shortName(library.name);
  const std::string pkg = packageName ? *packageName : shortN;
  if (!isIdentifier(pkg)) {
    error = "the package name " + pkg + " is no identifier";
    return false;
  }
  for (const auto& f : library.functions) {
    // Each function's handle variable adds "_F" to its name.
    if (!isIdentifier(f->name) || f->name.size() > kMaxIdentifier - 2) {
      error = "the function name " + f->name + " is no identifier of at most 28 bytes";
      return false;
    }
  }
  std::string& spec = out.specification;
  std::string& body = out.body;
  spec = "PACKAGE " + pkg + " IS\n";
  body = "PACKAGE BODY " + pkg + " IS\n";
  body += "  " + shortN + "_LIB qnt_ffi.libHandleType;\n";
  for (const auto& f : library.functions) body += "  " + f->name + "_F qnt_ffi.funcHandleType;\n";
  for (const auto& f : library.functions) {
    // A: the public declarations; B: the internal ones; C: the arguments.
    std::string a, b, c;
    for (std::size_t j = 0; j < f->params.size(); ++j) {
      const FfiParam& p = f->params[j];
      const int t = hvsType(p.hvs, p.c);
      const std::string mode = byReference(p.c) ? "IN OUT " : "";
      const std::string sep = j + 1 < f->params.size() ? ", " : "";
      const std::string name = "P" + std::to_string(j);
      a += name + " " + mode + std::string(declType(t)) + sep;
      b += name + " " + mode + std::string(t == kHvsPointer ? "qnt_ffi.handleType" : declType(t)) + sep;
      c += ", " + name;
    }
    const std::string params = a.empty() ? "" : "(" + a + ")";
    const bool isFunction = f->cReturn != kCVoid;
    const int rt = hvsType(f->hvsReturn, f->cReturn);
    const std::string ret = isFunction ? " RETURN " + std::string(declType(rt)) : "";
    const std::string internalRet =
        isFunction ? " RETURN " + std::string(rt == kHvsPointer ? "qnt_ffi.handleType" : declType(rt)) : "";
    const std::string kind = isFunction ? "FUNCTION " : "PROCEDURE ";
    spec += "  " + kind + f->name + params + ret + ";\n";
    body += "  " + kind + "I_" + f->name + "(F qnt_ffi.funcHandleType" + (b.empty() ? "" : ", " + b) + ")" +
            internalRet + ";\n";
    body += "  PRAGMA INTERFACE(C, I_" + f->name + ", 11265);\n";
    body += "  " + kind + f->name + params + ret + " IS\n  BEGIN\n    ";
    body += std::string(isFunction ? "RETURN " : "") + "I_" + f->name + "(" + f->name + "_F" + c + ");\n";
    body += "  END;\n";
  }
  body += "BEGIN\n";
  body += "  " + shortN + "_LIB := qnt_ffi.load_library(" + literal(library.dir) + ", " + literal(library.name) + ");\n";
  for (const auto& f : library.functions) {
    const std::string h = f->name + "_F";
    body += "  " + h + " := qnt_ffi.register_function(" + shortN + "_LIB, " + literal(f->name) + ", " +
            (f->callStd == 1 ? "qnt_ffi.pascal_std" : "qnt_ffi.c_std") + ");\n";
    body += "  qnt_ffi.register_return(" + h + ", " + cCodeName(f->cReturn) + ", " +
            std::string(hvsCodeName(f->hvsReturn)) + ");\n";
    for (const FfiParam& p : f->params) {
      body += "  qnt_ffi.register_parameter(" + h + ", " + cCodeName(p.c) + ", " + std::string(hvsCodeName(p.hvs)) +
              ");\n";
    }
  }
  body += "END " + pkg + ";\n";
  spec += "END " + pkg + ";\n";
  return true;
}

}  // namespace qz
