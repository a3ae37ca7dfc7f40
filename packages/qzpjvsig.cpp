// JNI signatures read for the Java bridge's checks of argument lists, results and fields.
#include "packages/qzpjvsig.h"

namespace qz {

namespace {

// One descriptor starting at `at`; advances `at` past it. Void only where
// `allowVoid` (a method's result).
std::optional<qzpjvsigtype> parseOne(std::string_view s, std::size_t& at, bool allowVoid) {
  // Kept from before the brackets, so that the descriptor cut out at the end includes them: "[I"
  // gives "[I", not "I".
  const std::size_t start = at;
  while (at < s.size() && s[at] == '[') ++at;
  // The text ended, either at once or after brackets with no element type, as in "[[".
  if (at >= s.size()) return std::nullopt;
  const bool array = at > start;
  qzpjvsigtype t;
  switch (s[at]) {
    case 'Z': t.kind = kJBoolean; break;
    case 'B': t.kind = kJByte; break;
    case 'C': t.kind = kJChar; break;
    case 'S': t.kind = kJShort; break;
    case 'I': t.kind = kJInt; break;
    case 'J': t.kind = kJLong; break;
    case 'F': t.kind = kJFloat; break;
    case 'D': t.kind = kJDouble; break;
    case 'V':
      // Void is no element type and no parameter type, so "[V" fails everywhere and "V" passes
      // only as a method's result.
      if (array || !allowVoid) return std::nullopt;
      t.kind = kJVoid;
      break;
    case 'L': {
      const std::size_t end = s.find(';', at);
      // Refuses a class name without its closing semicolon and the empty name in "L;".
      if (end == std::string_view::npos || end == at + 1) return std::nullopt;
      // Stops on the semicolon, so that the shared step after the switch moves past it just as it
      // moves past a one-letter type.
      at = end;
      t.kind = kJObject;
      break;
    }
    default: return std::nullopt;
  }
  ++at;
  t.descriptor.assign(s.substr(start, at - start));
  // Done after the switch so that the element type has been validated first. Any array is an
  // object to the bridge, so "[I" is not an int and "[Ljava/lang/String;" is not a String.
  if (array) {
    t.kind = kJObject;
  } else if (t.descriptor == "Ljava/lang/String;") {
    t.kind = kJString;
  }
  return t;
}

std::string position(int at) { return "argument " + std::to_string(at); }

// "an int", "a String", "an object".
std::string withArticle(std::uint8_t kind) {
  const std::string n = qzpjvkindname(kind);
  // Void reads without an article: "expects void".
  if (kind == kJVoid) return n;
  const bool vowel = n[0] == 'a' || n[0] == 'i' || n[0] == 'o';
  return (vowel ? "an " : "a ") + n;
}

bool fits(const qzpjvsigtype& want, std::uint8_t kind) {
  if (want.reference()) return kind == kJObject || kind == kJString;
  return want.kind == kind;
}

}  // namespace

// Walks the text once with a shared position. For "(ILjava/lang/String;)V" it goes from 1 to 2
// after the int, to 20 after the String, steps over the parenthesis to 21 and ends at 22, the
// length of the text.
std::optional<qzpjvmethodsig> qzpjvparsemethod(std::string_view sig) {
  if (sig.empty() || sig[0] != '(') return std::nullopt;
  qzpjvmethodsig out;
  std::size_t at = 1;
  while (at < sig.size() && sig[at] != ')') {
    auto t = parseOne(sig, at, false);
    if (!t) return std::nullopt;
    out.params.push_back(std::move(*t));
  }
  // The parameters ran to the end of the text without a closing parenthesis.
  if (at >= sig.size()) return std::nullopt;
  ++at;
  auto r = parseOne(sig, at, true);
  // Exactly one result type must use up the rest, so "()" and "()VX" are both refused.
  if (!r || at != sig.size()) return std::nullopt;
  out.result = std::move(*r);
  return out;
}

std::optional<qzpjvsigtype> qzpjvparsefield(std::string_view sig) {
  std::size_t at = 0;
  auto t = parseOne(sig, at, false);
  // The descriptor has to fill the whole text, so "II" is no field type.
  if (!t || at != sig.size()) return std::nullopt;
  return t;
}

// Counts the leading brackets, names the element type and appends one "[]" for each bracket: "[[I"
// gives "int[][]". A text that is no descriptor comes back as it stands, which keeps error
// messages printable.
std::string qzpjvtypename(std::string_view d) {
  std::size_t dims = 0;
  while (dims < d.size() && d[dims] == '[') ++dims;
  d.remove_prefix(dims);
  std::string out;
  if (d.size() > 2 && d.front() == 'L' && d.back() == ';') {
    out.assign(d.substr(1, d.size() - 2));
    for (char& ch : out) {
      if (ch == '/') ch = '.';
    }
  } else if (d.size() == 1) {
    switch (d[0]) {
      case 'Z': out = "boolean"; break;
      case 'B': out = "byte"; break;
      case 'C': out = "char"; break;
      case 'S': out = "short"; break;
      case 'I': out = "int"; break;
      case 'J': out = "long"; break;
      case 'F': out = "float"; break;
      case 'D': out = "double"; break;
      case 'V': out = "void"; break;
      default: out.assign(d);
    }
  } else {
    out.assign(d);
  }
  for (std::size_t k = 0; k < dims; ++k) out += "[]";
  return out;
}

std::string qzpjvkindname(std::uint8_t kind) {
  switch (kind) {
    case kJObject: return "object";
    case kJString: return "String";
    case kJBoolean: return "boolean";
    case kJByte: return "byte";
    case kJChar: return "char";
    case kJShort: return "short";
    case kJInt: return "int";
    case kJLong: return "long";
    case kJFloat: return "float";
    case kJDouble: return "double";
    case kJVoid: return "void";
    // Codes 11 to 13 and unknown ones have no Java name, so the message shows their number.
    default: return "value of type " + std::to_string(kind);
  }
}

void qzpjvcheckargs(const qzpjvmethodsig& sig, const qzpjvarglist* args, int offset) {
  const std::size_t want = sig.params.size();
  if (!args) {
    if (want == 0) return;
    qzpjvthrowtext(8, "the method takes " + std::to_string(want) + (want == 1 ? " argument" : " arguments") +
                          " and the call gives no argument list");
  }
  // Compares the size the list was made for, not how many values were filled in, which is why a
  // partly filled list gets through.
  if (args->capacity != want) {
    qzpjvthrowtext(8, "the argument list was made for " + std::to_string(args->capacity) + " values, the method takes " +
                          std::to_string(want));
  }
  // Only filled values are checked. The index into sig.params stays in range as long as a list
  // holds no more values than its capacity, which equals want here.
  for (std::size_t k = 0; k < args->values.size(); ++k) {
    const std::uint8_t kind = args->values[k].type;
    if (!fits(sig.params[k], kind)) {
      // The offset shifts the count to the caller's own argument numbers: the first value with
      // offset 3 is reported as "argument 4".
      qzpjvthrowtext(4, position(static_cast<int>(k) + 1 + offset) + " is " + withArticle(kind) +
                            " where the signature takes " + qzpjvtypename(sig.params[k].descriptor));
    }
  }
}

void qzpjvcheckresult(const qzpjvsigtype& result, std::uint8_t type, bool field) {
  bool ok = false;
  if (type == kJVoid) {
    ok = true;  // CALL_VOID_METHOD drops whatever the method returns
  } else if (type == kJObject) {
    ok = result.reference();
  } else if (type == kJString) {
    // Arrays have the object kind as well, so the first character of the descriptor tells them
    // apart: "Ljava/lang/Object;" may be read as a String, "[I" may not.
    ok = result.reference() && result.descriptor[0] == 'L';
  } else {
    // Also refuses a void method called for a value, because no primitive type equals kJVoid.
    ok = result.kind == type;
  }
  if (!ok) {
    qzpjvthrowtext(4, std::string(field ? "the field holds " : "the method returns ") +
                          qzpjvtypename(result.descriptor) + " where the call expects " + withArticle(type));
  }
}

void qzpjvcheckfieldvalue(const qzpjvsigtype& field, std::uint8_t type, int at) {
  if (!fits(field, type)) {
    qzpjvthrowtext(4, position(at) + " is " + withArticle(type) + " where the field holds " +
                          qzpjvtypename(field.descriptor));
  }
}

std::optional<qzpjvmethodsig> qzpjvcheckcall(std::string_view sig, std::uint8_t type, const qzpjvarglist* args,
                                             int offset) {
  auto m = qzpjvparsemethod(sig);
  if (!m) return std::nullopt;
  // The result is checked before the arguments, so when both are wrong the message speaks of the
  // result.
  qzpjvcheckresult(m->result, type, false);
  qzpjvcheckargs(*m, args, offset);
  return m;
}

}  // namespace qz
