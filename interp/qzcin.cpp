// INPUT (run command files) and LOG (copy what is shown to a file).
#include <cstdio>
#include <string>

#include "common/env.h"
#include "foundation/qzpsu.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"

namespace qz {

namespace {

constexpr common::MsgCode kInNoFile = common::msgcode("qzcin", 1);
constexpr common::MsgCode kInUnfinished = common::msgcode("qzcin", 3);
constexpr common::MsgCode kLgNoFile = common::msgcode("qzclg", 1);
constexpr common::MsgCode kLgCannotOpen = common::msgcode("qzclg", 3);
constexpr common::MsgCode kWildcard = common::msgcode("qzpsu", 0);

// Interpreter flags and the confirmation suppression switched for one
// command, put back on every path.
class Switched {
 public:
  Switched(common::Env& env, qziin& in, std::uint32_t set, std::uint32_t clear, bool noConfirm)
      : env_(env), in_(in), saved_(in.flags), noConfirm_(noConfirm) {
    in_.flags = (in_.flags | set) & ~clear;
    if (noConfirm_) qzpsusuppress(env_, in_.session(), 0, kWildcard);
  }
  ~Switched() {
    in_.flags = saved_;
    if (noConfirm_) qzpsuunsuppress(env_, in_.session(), 0, kWildcard);
  }
  Switched(const Switched&) = delete;
  Switched& operator=(const Switched&) = delete;

 private:
  common::Env& env_;
  qziin& in_;
  std::uint32_t saved_;
  bool noConfirm_;
};

}  // namespace

int qzcinexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto files = qzikpfnd(list, kw::Filename);
  if (!files || files->names.empty()) {
    env.errors().push(kInNoFile);
    return 1;
  }
  const bool echo = qzikpfnd(list, kw::Echo).has_value();
  const bool quiet = qzikpfnd(list, kw::Quiet).has_value();
  const bool noConfirm = qzikpfnd(list, kw::Noconfirm).has_value();
  if (qzikpextra(env, cx, list)) return 1;
  const std::uint32_t set = (echo ? std::uint32_t{kQziinEcho} : 0u) | (quiet ? std::uint32_t{kQziinQuiet} : 0u);
  Switched during(env, in, set, 0, noConfirm);
  int rc = 0;
  for (const qzisn& name : files->names) {
    const std::string file = qzisngname(env, kQzisnPath, name).value_or("");
    rc = qziinfinterpret(env, in, file);
    // A quit in an earlier file ends the command; it is not lost.
    if (rc == kQziinQuit) return kQziinQuit;
  }
  if (rc == kQziinMore) {
    env.errors().push(kInUnfinished);
    return 1;
  }
  return rc == 0 ? 0 : 1;
}

int qzclgexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  const bool append = qzikpfnd(list, kw::Append).has_value();
  if (auto file = qzikpfnd(list, kw::Filename)) {
    if (file->names.empty()) {
      env.errors().push(kLgNoFile);
      return 1;
    }
    std::string name = qzisngname(env, kQzisnPath, file->names.front()).value_or("");
    if (name.find('.') == std::string::npos) name += ".log";
    std::FILE* f = std::fopen(name.c_str(), append ? "a" : "w");
    if (!f) {
      env.errors().push(kLgCannotOpen, {name});
      return 1;
    }
    if (in.log) {
      std::fclose(in.log);
      in.log = nullptr;
      in.observers.notify(env, &in, kQziinEvLogClosed);
    }
    in.log = f;
    in.observers.notify(env, &in, kQziinEvLogOpened);
    if (!(in.flags & kQziinLogging)) {
      in.flags |= kQziinLogging;
      in.observers.notify(env, &in, kQziinEvLogOn);
    }
  }
  if (qzikpfnd(list, kw::On) && !(in.flags & kQziinLogging)) {
    in.flags |= kQziinLogging;
    in.observers.notify(env, &in, kQziinEvLogOn);
  }
  if (qzikpfnd(list, kw::Off) && (in.flags & kQziinLogging)) {
    in.flags &= ~kQziinLogging;
    in.observers.notify(env, &in, kQziinEvLogOff);
  }
  if (qzikpfnd(list, kw::Close) && in.log) {
    std::fclose(in.log);
    in.log = nullptr;
    in.observers.notify(env, &in, kQziinEvLogClosed);
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz
