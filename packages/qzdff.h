// QNT_FFI: the foreign libraries a session loaded and the functions it
// registered in them. Halvec code holds ids of the session's handle table,
// never addresses; a destroyed record's ids are dead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "engine/native.h"
#include "os/foreign.h"
#include "packages/builtin/blthandles.h"

namespace builtin { class PackageSession; }
namespace common { class Env; }

namespace qz {

// FFI_ERROR.
inline constexpr int kFfiError = 304500;
// Halvec type codes and C type codes of the package specification.
enum : int { kHvsNull = 0, kHvsInteger = 1, kHvsNumber = 2, kHvsVarchar2 = 3, kHvsPointer = 4 };
enum : int {
  kCVoid = 0, kCChar = 1, kCShort = 2, kCInt = 3, kCLong = 4, kCFloat = 5, kCDouble = 6,
  kCVoidPtr = 16, kCCharPtr = 17, kCShortPtr = 18, kCIntPtr = 19, kCLongPtr = 20, kCFloatPtr = 21, kCDoublePtr = 22,
};
// The parameters of one function take at most this many bytes, counted by
// the real sizes of their C types (pointers and long are 8 bytes).
inline constexpr int kFfiParamBytes = 240;

inline constexpr common::MsgCode kFfiBadParamType = common::msgcode("qzdff", 1);
inline constexpr common::MsgCode kFfiBadReturnType = common::msgcode("qzdff", 2);
inline constexpr common::MsgCode kFfiLoadFailed = common::msgcode("qzdff", 3);      // path, reason
inline constexpr common::MsgCode kFfiNoFunction = common::msgcode("qzdff", 4);      // function, dir, library
inline constexpr common::MsgCode kFfiNullLibrary = common::msgcode("qzdff", 5);
inline constexpr common::MsgCode kFfiNullFunction = common::msgcode("qzdff", 6);
inline constexpr common::MsgCode kFfiTooManyBytes = common::msgcode("qzdff", 7);
inline constexpr common::MsgCode kFfiNotLoaded = common::msgcode("qzdff", 8);       // library
inline constexpr common::MsgCode kFfiUnresolved = common::msgcode("qzdff", 9);      // function
inline constexpr common::MsgCode kFfiNoUnit = common::msgcode("qzdff", 10);        // reason
inline constexpr common::MsgCode kFfiBadLibrary = common::msgcode("qzdff", 11);    // handle
inline constexpr common::MsgCode kFfiBadFunction = common::msgcode("qzdff", 12);   // handle
inline constexpr common::MsgCode kFfiNotReplaced = common::msgcode("qzdff", 13);   // package
inline constexpr common::MsgCode kFfiNullNumber = common::msgcode("qzpnu", 2);

// Size in bytes of a parameter of C type `c`, 0 when no parameter takes it.
int ffiParamSize(int c);
// The Halvec type a C type defaults to.
int ffiDefaultHvsType(int c);

struct FfiLibrary;

struct FfiParam {
  int hvs = 0;
  int c = 0;
  int size = 0;
};

struct FfiFunction {
  FfiLibrary* library = nullptr;  // the owner
  std::string name;
  int callStd = 0;  // PASCAL_STD is kept but calls the same way
  int hvsReturn = 0;
  int cReturn = 0;
  std::vector<FfiParam> params;
  int paramBytes = 0;
  void* entry = nullptr;  // null: not resolved in the loaded library
  builtin::HandleId id = 0;
  // Prepared when the registration changes; null when the result type has
  // no C form (the call is refused).
  std::unique_ptr<os::ForeignSignature> signature;
  // What a call has to do besides passing values, known with the signature.
  bool hasText = false;   // a C_CHAR_PTR parameter: buffers to make
  bool writesBack = false;  // a parameter by reference: values to write back

  void prepare();
};

struct FfiLibrary {
  std::optional<std::string> dir;
  std::optional<std::string> name;
  void* module = nullptr;
  std::uint32_t loads = 0;  // loads not yet released
  std::vector<std::shared_ptr<FfiFunction>> functions;
  builtin::HandleId id = 0;

  FfiLibrary() = default;
  FfiLibrary(const FfiLibrary&) = delete;
  FfiLibrary& operator=(const FfiLibrary&) = delete;
  // Releases every outstanding load.
  ~FfiLibrary();
  void unloadOnce();
  std::string path() const { return dir.value_or("") + name.value_or(""); }
};

// The session's foreign libraries, in load order.
class FfiState {
 public:
  FfiState(builtin::PackageSession& packages, std::size_t textMinimum)
      : packages_(packages), textMinimum_(textMinimum) {}
  builtin::PackageSession& packages() { return packages_; }
  std::vector<std::shared_ptr<FfiLibrary>>& libraries() { return libraries_; }
  // The first library whose whole name equals `name` (no name: the first
  // library without one).
  FfiLibrary* findLibrary(const std::optional<std::string>& name);
  // Drops a library and its functions; their ids are dead afterwards.
  void destroy(FfiLibrary* library);
  // A C_CHAR_PTR argument gets a buffer of at least this many bytes.
  std::size_t textMinimum() const { return textMinimum_; }

 private:
  builtin::PackageSession& packages_;
  std::size_t textMinimum_;
  std::vector<std::shared_ptr<FfiLibrary>> libraries_;
};

// The natives of QNT_FFI (rows in INTERFACE order) over a session's state.
engine::native::NativeTable qzdfftable(FfiState& state);
// The foreign-call slot: serves selector 11265 (a registered function's
// call; argument 0 is its handle), answers 1 for any other selector.
int qzdffcallforeign(FfiState& state, engine::native::NativeCall& call, std::uint16_t selector);
// GENERATE_FOREIGN's two texts for a library: the package specification
// and its body (named after the library unless `packageName` is given),
// made of the strings of module qzdff that `texts` reads (class s, by
// number). 0, or the code pushed: qzdff 10 when a name is no identifier,
// else the failing read's or formatter's error.
struct FfiUnits {
  std::string specification;
  std::string body;
};
using FfiTextSource = std::function<common::MsgCode(common::Env& env, common::MsgCode code, std::string& text)>;
common::MsgCode qzdffgenerate(common::Env& env, const FfiTextSource& texts, const FfiLibrary& library,
                              std::optional<std::string> packageName, FfiUnits& out);
// The string of that code from the library's resource file, for sessions
// that read no resource file of their own.
common::MsgCode qzdffdefaulttext(common::Env& env, common::MsgCode code, std::string& text);

// Offers QNT_FFI's natives and the foreign-call slot to every session's
// built-in packages. Once per process; later calls do nothing.
void qzdffregister();

}  // namespace qz
