// OLE2's stand-in: an in-process automation registry. Class names map to
// factories of automation objects (the host's, the test classes and those
// of plug-in libraries, qzdoleplug.h); an
// object is driven by member name (method, property get, property put)
// with VARIANT-like values and answers HRESULT-style codes. No automation
// server of another system is reached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>


namespace os {
class Library;
}

namespace qz {

inline constexpr int kOleError = 305500;

// HRESULT-style codes the stand-in answers.
inline constexpr std::uint32_t kOleOk = 0;
inline constexpr std::uint32_t kOleUnknownName = 0x80020006;   // DISP_E_UNKNOWNNAME
inline constexpr std::uint32_t kOleTypeMismatch = 0x80020005;  // DISP_E_TYPEMISMATCH
inline constexpr std::uint32_t kOleException = 0x80020009;     // DISP_E_EXCEPTION
inline constexpr std::uint32_t kOleBadParamCount = 0x8002000E; // DISP_E_BADPARAMCOUNT
inline constexpr std::uint32_t kOleNoClass = 0x800401F3;       // CO_E_CLASSSTRING
inline constexpr std::uint32_t kOleBadHandle = 0x80070006;     // E_HANDLE

class OleObject;

// A VARIANT-like value.
struct OleValue {
  enum class Kind : std::uint8_t { Empty, Text, Number, Boolean, Object };
  Kind kind = Kind::Empty;
  std::string text;
  double number = 0;
  bool boolean = false;
  std::shared_ptr<OleObject> object;

  static OleValue ofText(std::string t) { OleValue v; v.kind = Kind::Text; v.text = std::move(t); return v; }
  static OleValue ofNumber(double n) { OleValue v; v.kind = Kind::Number; v.number = n; return v; }
  static OleValue ofBoolean(bool b) { OleValue v; v.kind = Kind::Boolean; v.boolean = b; return v; }
  static OleValue ofObject(std::shared_ptr<OleObject> o) { OleValue v; v.kind = Kind::Object; v.object = std::move(o); return v; }
};

enum class OleDispatch : std::uint8_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// An automation exception: kOleException is answered, and the failure
// code is 0xA0000000 | code when code is non-zero, else scode.
struct OleExcept {
  std::uint16_t code = 0;
  std::uint32_t scode = 0;
  std::string description;
};

class OleObject {
 public:
  virtual ~OleObject() = default;
  // Calls a member by name (compared without regard to letter case). For a
  // property put the value is args[0], the indexes follow.
  virtual std::uint32_t invoke(std::string_view member, OleDispatch kind, std::span<const OleValue> args,
                               OleValue& result, OleExcept& except) = 0;
};

// The process's classes. A later registration under the same name wins.
using OleFactory = std::function<std::shared_ptr<OleObject>()>;
void oleRegisterClass(std::string_view name, OleFactory factory);
std::shared_ptr<OleObject> oleCreate(std::string_view name);
// Keeps a plug-in library mapped for as long as the class registry lives:
// its factories' code is in the library.
void oleKeepLibrary(std::unique_ptr<os::Library> library);

// The test class Test.Counter (registered by qzdoleregister).
void oleRegisterTestClasses();

// Offers OLE2's natives to every session's built-in packages; each session
// keeps its own objects, argument lists and last failure, and releases what
// is still held at its end. Once per process.
void qzdoleregister();

}  // namespace qz
