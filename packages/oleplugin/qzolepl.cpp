// The automation plug-in test library (libqzolepl.so): registers the class
// Plugin.Greeter through the plug-in entry point. Properties Greeting (text)
// and Registrations (how often the entry point ran); method Greet(name)
// answers Greeting followed by ", " and the name.
#include <strings.h>

#include <cstring>

#include "packages/qzdoleplug.h"

namespace {

int registrations = 0;

bool is(std::string_view a, const char* b) { return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0; }

class Greeter : public qz::OleObject {
 public:
  std::uint32_t invoke(std::string_view m, qz::OleDispatch kind, std::span<const qz::OleValue> args,
                       qz::OleValue& result, qz::OleExcept&) override {
    using K = qz::OleValue::Kind;
    if (is(m, "Greeting") && kind == qz::OleDispatch::PropertyPut) {
      if (args.size() != 1) return qz::kOleBadParamCount;
      if (args[0].kind != K::Text) return qz::kOleTypeMismatch;
      greeting_ = args[0].text;
      return qz::kOleOk;
    }
    if (is(m, "Greeting") && kind == qz::OleDispatch::PropertyGet) {
      result = qz::OleValue::ofText(greeting_);
      return qz::kOleOk;
    }
    if (is(m, "Registrations") && kind == qz::OleDispatch::PropertyGet) {
      result = qz::OleValue::ofNumber(registrations);
      return qz::kOleOk;
    }
    if (is(m, "Greet") && kind == qz::OleDispatch::Method) {
      if (args.size() != 1) return qz::kOleBadParamCount;
      if (args[0].kind != K::Text) return qz::kOleTypeMismatch;
      result = qz::OleValue::ofText(greeting_ + ", " + args[0].text);
      return qz::kOleOk;
    }
    return qz::kOleUnknownName;
  }

 private:
  std::string greeting_ = "Hello";
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int halvec_ole_register(const qz::OlePluginHost* host) {
  if (!host || host->abi != qz::kOlePluginAbi) return 1;
  ++registrations;
  host->registerClass("Plugin.Greeter", [] { return std::make_shared<Greeter>(); });
  return 0;
}
