// A compile job: compiles a set of program units (an open library's or a
// namespace's units, or a given list) one unit per step, so that a caller can show progress between
// steps and stop at will. Two passes: every unit is invalidated, then every
// unit without a compiled form is compiled; the first pass can be skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/list.h"
#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpns;
class qzpol;
class qzppu;

class qzplc {
 public:
  qzplc() = default;
  ~qzplc();
  qzplc(const qzplc&) = delete;
  qzplc& operator=(const qzplc&) = delete;

  qzpcx* session = nullptr;
  qzpol* library = nullptr;
  qzpns* ns = nullptr;
  const common::List<qzppu>* given = nullptr;
  common::List<qzppu> units;  // the job's copy; a destroyed unit leaves it
  std::uint32_t count = 0;
  std::uint32_t total = 0;
  std::uint32_t done = 0;
  std::uint32_t position = 0;
  std::uint32_t pass = 0;      // 0 invalidation, 1 compilation
  std::string line;            // what the next step does; empty: nothing to compile
  qzppu* current = nullptr;
  std::vector<qzppu*> setAside;  // debug stubs met in the first pass
};

enum : std::uint32_t {
  kQzplcOpenLibrary = 0x1,
  kQzplcPercent = 0x2,
  kQzplcLine = 0x4,
  kQzplcNamespace = 0x10,
  kQzplcUnits = 0x20,
  kQzplcSkip = 0x40,
};
struct qzplcattrs {
  std::uint32_t mask = 0;
  qzpol* library = nullptr;   // its namespace's units
  std::uint32_t percent = 0;  // get
  std::string line;           // get
  qzpns* ns = nullptr;
  const common::List<qzppu>* units = nullptr;
  int skip = 0;
};

// None without an error when no source is given.
std::unique_ptr<qzplc> qzplccreate(common::Env& env, qzpcx& cx, const qzplcattrs& attrs);
// One step: 0, or the error that ended the job (the job is then at 100%).
common::MsgCode qzplcresume(common::Env& env, qzplc& job);
common::MsgCode qzplcget(common::Env& env, const qzplc& job, qzplcattrs& attrs);
// Stops listening to the units and frees the job; the units stay.
common::MsgCode qzplcdestroy(common::Env& env, std::unique_ptr<qzplc>& job);

inline constexpr common::MsgCode kQzplcCompiling = common::msgcode("qzplc", 1);
inline constexpr common::MsgCode kQzplcInvalidating = common::msgcode("qzplc", 2);

}  // namespace qz
