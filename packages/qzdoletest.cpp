// The automation test class Test.Counter: properties Value (number), Name
// (text), Enabled (boolean) and the indexed Item(i); methods Add(n) (adds
// to Value and answers it), Concat(a, b), ArgCount(...), Child (a new
// counter) and Fail(code, description) (an automation exception).
#include <cstring>
#include <map>
#include <strings.h>

#include "packages/qzdole.h"

namespace qz {

namespace {

// Lengths are compared first, so "Add" does not match "Added" and strncasecmp never reads past the
// view, which need not end in a null.
bool is(std::string_view a, const char* b) { return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0; }

class Counter : public OleObject {
 public:
  // Each branch tests the call kind together with the name, so a known name used the wrong way,
  // such as Value called as a method, falls through to kOleUnknownName.
  std::uint32_t invoke(std::string_view m, OleDispatch kind, std::span<const OleValue> args, OleValue& result,
                       OleExcept& except) override {
    const bool get = kind == OleDispatch::PropertyGet;
    const bool put = kind == OleDispatch::PropertyPut;
    const bool method = kind == OleDispatch::Method;
    if ((get || put) && (is(m, "Value") || is(m, "Name") || is(m, "Enabled"))) {
      // A reference to the field itself, so the put below overwrites the property. The put checks
      // no kind: Value can come to hold text.
      OleValue& slot = is(m, "Value") ? value_ : is(m, "Name") ? name_ : enabled_;
      if (get) {
        if (!args.empty()) return kOleBadParamCount;
        result = slot;
        return kOleOk;
      }
      if (args.size() != 1) return kOleBadParamCount;
      slot = args[0];
      return kOleOk;
    }
    if ((get || put) && is(m, "Item")) {
      // Get: Item(i); put: the value, then i.
      if (args.size() != (put ? 2u : 1u)) return kOleBadParamCount;
      // Putting "x" into Item(3) arrives as args {"x", 3}, so the index is second on a put and
      // first on a get.
      const OleValue& index = args[put ? 1 : 0];
      if (index.kind != OleValue::Kind::Number) return kOleTypeMismatch;
      // The fraction is dropped: 2 and 2.9 name the same item.
      const int i = static_cast<int>(index.number);
      // Reading an index never put answers Empty and leaves an Empty entry in the map.
      if (put) items_[i] = args[0];
      else result = items_[i];
      return kOleOk;
    }
    if (method && is(m, "Add")) {
      if (args.size() != 1 || args[0].kind != OleValue::Kind::Number) return kOleTypeMismatch;
      // A Value that is not a number counts as 0: after a put of text, Add(5) leaves 5.
      value_ = OleValue::ofNumber((value_.kind == OleValue::Kind::Number ? value_.number : 0) + args[0].number);
      result = value_;
      return kOleOk;
    }
    if (method && is(m, "Concat")) {
      // Takes any number of texts, none giving an empty text. The result is set only once all have
      // passed.
      std::string s;
      for (const OleValue& a : args) {
        if (a.kind != OleValue::Kind::Text) return kOleTypeMismatch;
        s += a.text;
      }
      result = OleValue::ofText(s);
      return kOleOk;
    }
    if (method && is(m, "ArgCount")) {
      result = OleValue::ofNumber(static_cast<double>(args.size()));
      return kOleOk;
    }
    if (method && is(m, "Child")) {
      // The child starts with its own default values and shares nothing with its parent.
      result = OleValue::ofObject(std::make_shared<Counter>());
      return kOleOk;
    }
    if (method && is(m, "Fail")) {
      if (args.size() != 2 || args[0].kind != OleValue::Kind::Number || args[1].kind != OleValue::Kind::Text) {
        return kOleBadParamCount;
      }
      // A non-zero code wins over scode: Fail(5, "x") becomes failure 0xA0000005, while Fail(0,
      // "x") leaves 0x80004005.
      except.code = static_cast<std::uint16_t>(args[0].number);
      except.scode = 0x80004005;  // E_FAIL when no code is given
      except.description = args[1].text;
      return kOleException;
    }
    return kOleUnknownName;
  }

 private:
  OleValue value_ = OleValue::ofNumber(0);
  // Empty until the first put, which is a different kind from an empty text.
  OleValue name_;
  OleValue enabled_ = OleValue::ofBoolean(false);
  std::map<int, OleValue> items_;
};

}  // namespace

void oleRegisterTestClasses() {
  // Every creation makes a new counter, so objects of this class share no state.
  oleRegisterClass("Test.Counter", [] { return std::make_shared<Counter>(); });
}

}  // namespace qz
