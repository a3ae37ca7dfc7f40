// INPUT (run command files) and LOG (copy what is shown to a file).
#include <cstdio>
#include <string>

#include "common/env.h"
#include "foundation/qzpsu.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "interp/qziinf.h"

namespace qz {

namespace {

// Runs command files inside the current interpreter and switches the log file that copies its
// output. qzcinexecute resolves, checks and runs the named files in order while a Switched object
// holds the options given for the run, and the code each file returns decides whether the next one
// starts. qzclgexecute opens, replaces or closes the log. Both work on the same qziin, whose log
// handle and logging flag are separate: a log can be open while nothing is copied to it.
constexpr common::MsgCode kInNoFile = common::msgcode("qzcin", 1);
constexpr common::MsgCode kInUnfinished = common::msgcode("qzcin", 2);
constexpr common::MsgCode kInRunning = common::msgcode("qzcin", 2);  // class s
constexpr common::MsgCode kInLibrary = common::msgcode("qzcin", 3);
constexpr common::MsgCode kLgNoFile = common::msgcode("qzclg", 1);
constexpr common::MsgCode kLgCannotOpen = common::msgcode("qzclg", 2);
constexpr common::MsgCode kLgNoName = common::msgcode("qzclg", 3);
constexpr common::MsgCode kLgOpened = common::msgcode("qzclg", 2);  // class s
constexpr common::MsgCode kLgClosed = common::msgcode("qzclg", 3);  // class s
constexpr common::MsgCode kWildcard = common::msgcode("qzpsu", 0);

// Interpreter flags and the confirmation suppression switched for one
// command, put back on every path.
class Switched {
 public:
  Switched(common::Env& env, qziin& in, std::uint32_t set, std::uint32_t clear, bool noConfirm)
      : env_(env), in_(in), saved_(in.flags), noConfirm_(noConfirm) {
    // Clear is applied last, so a bit present in both masks ends up off. The old flags were
    // already saved in the initializer list.
    in_.flags = (in_.flags | set) & ~clear;
    if (noConfirm_) qzpsusuppress(env_, in_.session(), 0, kWildcard);
  }
  ~Switched() {
    in_.flags = saved_;
    if (noConfirm_) qzpsuunsuppress(env_, in_.session(), 0, kWildcard);
  }
  // A copy would restore the flags and lift the suppression a second time.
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
  const bool echo = qzikpfnd(list, kw::Echo).has_value();
  const bool quiet = qzikpfnd(list, kw::Quiet).has_value();
  const bool noConfirm = qzikpfnd(list, kw::Noconfirm).has_value();
  auto files = qzikpfnd(list, kw::Filename);
  if (!files) {
    env.errors().push(kInNoFile);
    return 1;
  }
  const std::uint32_t set = (echo ? std::uint32_t{kQziinEcho} : 0u) | (quiet ? std::uint32_t{kQziinQuiet} : 0u);
  int rc = 0;
  {
    // The block ends before the leftover check, so the session's own flags and questions are back
    // by then; the returns inside it restore them too.
    Switched during(env, in, set, 0, noConfirm);
    for (const qzisn& name : files->names) {
      const std::string file = name.parts.empty() ? std::string() : qzisngname(env, kQzisnPath, name).value_or("");
      if (file.empty()) {
        env.errors().push(kInNoFile);
        return 1;
      }
      std::string path;
      // From here on the resolved path is used for the check, the message and the run, so the file
      // shown is the file that runs.
      if (qziinfresolve(env, in, file, path) || qziinfcheck(env, path, kInLibrary)) return 1;
      const std::string_view args[] = {path};
      if (qziinprintf(env, in, kInRunning, args)) return 1;
      rc = qziinfrun(env, in, path);
      // A quit in a file ends the command and the files after it: it is not
      // lost.
      if (rc == kQziinQuit) return kQziinQuit;
      // The file ended in the middle of a command. Stopping here keeps the next file from being
      // taken up after an unfinished one.
      if (rc == kQziinMore) {
        env.errors().push(kInUnfinished, {path});
        return 1;
      }
    }
  }
  if (qzikpextra(env, cx, list)) return 1;
  return rc;
}

int qzclgexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto file = qzikpfnd(list, kw::Filename);
  if (!file) {
    // CLOSE is looked for only when no file is named; together with a file name it stays in the
    // list as a leftover.
    if (!qzikpfnd(list, kw::Close)) {
      env.errors().push(kLgNoFile);
      return 1;
    }
    // Closed first, so the closing line is not written to the old log.
    if (in.log) {
      std::fclose(in.log);
      // Cleared before the observers are told, so none of them can find the closed handle in the
      // interpreter.
      in.log = nullptr;
      in.observers.notify(env, &in, kQziinEvLogClosed);
    }
    // Done even when no log was open: closing twice is no error, and only the closed event depends
    // on there having been a file.
    in.flags &= ~kQziinLogging;
    in.observers.notify(env, &in, kQziinEvLogOff);
    if (qziinprintf(env, in, kLgClosed)) return 1;
    return qzikpextra(env, cx, list) ? 1 : 0;
  }
  std::string name;
  if (!file->names.empty() && !file->names.front().parts.empty())
    name = qzisngname(env, kQzisnPath, file->names.front()).value_or("");
  if (name.empty()) {
    env.errors().push(kLgNoName);
    return 1;
  }
  // The extension belongs to the file name, not to the folders before it.
  const std::string_view base = std::string_view(name).substr(name.find_last_of('/') + 1);
  if (base.find('.') == std::string_view::npos) name += ".log";
  const bool append = qzikpfnd(list, kw::Append).has_value();
  // On is the default, so the result is not needed; the call takes the word out of the list so
  // that it does not count as a leftover.
  qzikpfnd(list, kw::On);
  const bool on = !qzikpfnd(list, kw::Off).has_value();
  // Opened before the old log is closed, so a name that cannot be opened leaves the current log
  // running.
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
  // OFF still opens the file, and without APPEND empties it, but nothing is copied until logging
  // is switched on.
  if (on) {
    in.flags |= kQziinLogging;
    in.observers.notify(env, &in, kQziinEvLogOn);
  } else {
    in.flags &= ~kQziinLogging;
    in.observers.notify(env, &in, kQziinEvLogOff);
  }
  const std::string_view args[] = {name};
  // Shown after the switch, so with logging on this line also goes into the new log.
  if (qziinprintf(env, in, kLgOpened, args)) return 1;
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz
