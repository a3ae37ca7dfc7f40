// The Java state of a session: which Java VM serves it (the one in this
// process, or a controller process reached through a local socket), its
// argument lists, the pending Java exception and the last error message.
// The Java packages' natives (qzdjv, qzdjn) run every call through
// qzpjvicd, which starts Java on first use and turns every failure into
// JAVA_ERROR or EXCEPTION_THROWN.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpjvlink;

// Value type codes of the whole bridge (argument lists, the controller's
// frames).
enum qzpjvtype : std::uint8_t {
  kJObject = 0,
  kJString = 1,
  kJBoolean = 2,
  kJByte = 3,
  kJChar = 4,
  kJShort = 5,
  kJInt = 6,
  kJLong = 7,
  kJFloat = 8,
  kJDouble = 9,
  kJVoid = 10,
  kJObjectOfClass = 11,  // object checked against a class reference
  kJObjectOfName = 12,   // object checked against a class name
  kJId = 13,             // class reference, method id or field id
};

// The exceptions of QNT_JAVA.
inline constexpr int kJavaError = 105100;
inline constexpr int kExceptionThrown = 105101;

// A reference as Halvec code holds it: an id of the session's reference
// table (in process) or the controller's reference; 0 is null.
using qzpjvref = std::uint64_t;

// One Java value. Texts are UTF-8 and stay texts until a call needs them.
struct qzpjvvalue {
  std::uint8_t type = kJObject;
  union {
    bool z;
    std::int8_t b;
    std::uint16_t c;
    std::int16_t s;
    std::int32_t i;
    std::int64_t j;
    float f;
    double d;
    qzpjvref ref;
  };
  std::optional<std::string> text;  // kJString; nullopt is null
  qzpjvvalue() : j(0) {}
};

// The values collected for one method call or constructor.
struct qzpjvarglist {
  std::uint16_t id = 0;
  std::uint16_t capacity = 0;
  std::vector<qzpjvvalue> values;  // filled so far, in parameter order
};

// A failure of a bridge operation: qzpjv code 1 (a Java exception, now
// pending) or a bridge error with its message.
struct qzpjvfail {
  int code = 0;  // qzpjv number; 1 = a Java exception was thrown
  std::string message;
};
[[noreturn]] void qzpjvthrow(int code, int position = 0);
[[noreturn]] void qzpjvthrowtext(int code, std::string message);

class qzpjv {
 public:
  qzpjv();
  ~qzpjv();
  qzpjv(const qzpjv&) = delete;
  qzpjv& operator=(const qzpjv&) = delete;

  std::optional<std::string> pipeName;  // the controller, when one is used
  qzpcx* owner = nullptr;
  void* field = nullptr;  // the field offered through word 98

  // Argument lists, newest first; ids run 0, 1, ... and wrap at 65536.
  std::list<qzpjvarglist> arglists;
  std::uint16_t nextArgList = 0;
  qzpjvref pendingException = 0;
  std::string lastError;  // empty: none (at most 255 bytes)
  int positionOffset = 0;  // 1 while the member used last is an instance member

  // The link to Java, made by the first call that needs it; null until then
  // and after a failed start (the next call tries again).
  std::unique_ptr<qzpjvlink> link;

  qzpjvarglist& arglistcreate(std::uint16_t capacity);
  qzpjvarglist* arglistfind(std::uint16_t id);
  void arglistdestroy(std::uint16_t id);
  // Keeps a failure's message in the 256-byte rule (255 bytes of text).
  void setError(std::string_view message);
};

std::unique_ptr<qzpjv> qzpjvcreate(common::Env& env, const char* pipeName);
common::MsgCode qzpjvdestroy(common::Env& env, std::unique_ptr<qzpjv> jv);

}  // namespace qz
