// The C interface that hosts and sibling tools call.
#include "qz.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/codes.h"
#include "common/env.h"
#include "convert/qzzcxfile.h"
#include "db/secret.h"
#include "exec/qzppr.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpcxout.h"
#include "foundation/qzpcxsvc.h"
#include "foundation/qzper.h"
#include "foundation/qzvge.h"
#include "packages/qzpbu.h"
#include "exec/qzpxchook.h"
#include "exec/qzbcx.h"
#include "exec/qzbfh.h"
#include "exec/qzbjv.h"
#include "exec/qzpprstop.h"
#include "exec/qzpse.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qziin.h"
#include "interp/qziinf.h"
#include "units/qzpspeval.h"
#include "packages/qzdio.h"
#include "packages/qzpbujava.h"

// The environment handle holds the library's environment; a session handle
// is the session context itself.
struct qzenv {
  common::Env env;
  std::string lastError;
  // The text a session's resource file gave the newest error handed over
  // from that session (the environment has no resource file of its own).
  common::MsgCode formattedCode = 0;
  std::string formatted;
};

namespace {

qz::qzpcx* unwrap(qzsession* s) { return reinterpret_cast<qz::qzpcx*>(s); }
qzsession* wrap(qz::qzpcx* cx) { return reinterpret_cast<qzsession*>(cx); }

// A database session handle is the database layer's session itself.
db::Session* unwrap(qzdbsession* d) { return reinterpret_cast<db::Session*>(d); }

// Hands the newest error of the session's environment to the caller's,
// with the text the session's resource file gives it, and clears the
// session's.
void handOver(qzenv* env, qz::qzpcx& cx, common::Env& e) {
  if (const common::ErrorEntry* last = e.errors().entry(-1)) {
    const common::ErrorEntry entry = *last;
    bool tooLong = false;
    std::string text;
    {
      common::ErrorFrame quiet(e.errors());
      qz::qzperformat(e, cx, entry, text, 1024, tooLong);
    }
    if (&e != &env->env) env->env.errors().pushv(entry.code, entry.args);
    env->formattedCode = entry.code;
    env->formatted = text;
  }
  if (&e != &env->env) e.errors().clear();
}

// The result of a call made in the session's environment: a failure's
// error goes to the caller's environment (the session may keep its own).
unsigned reported(qzenv* env, qz::qzpcx& cx, common::Env& e, common::MsgCode rc) {
  if (rc) handOver(env, cx, e);
  return rc;
}

}  // namespace

extern "C" qzenv* qzenvcreate(void) { return new qzenv; }

extern "C" void qzenvdestroy(qzenv* env) { delete env; }

extern "C" const char* qzenverror(qzenv* env) {
  env->lastError.clear();
  if (const common::ErrorEntry* e = env->env.errors().entry(-1)) {
    // Without a session (it could not start) the resource reader's own
    // errors still read as sentences.
    const std::string own = qz::qzperowntext(*e);
    if (e->code == env->formattedCode && !env->formatted.empty())
      env->lastError = env->formatted;
    else
      env->lastError = own.empty() ? common::errorText(*e) : own;
  }
  return env->lastError.c_str();
}

extern "C" qzsession* qzpbuhalveccxinit(qzenv* env, qzsession* parent, const char* name) {
  return wrap(qz::qzpbuhalveccxinit(env->env, parent ? unwrap(parent) : nullptr, name));
}

extern "C" unsigned qzsessiondestroy(qzsession* session) {
  if (!session) return 0;
  qz::qzpprclose(*unwrap(session));
  return qz::qzpcxdestroy(unwrap(session));
}

extern "C" const char* qzvbanner(void) {
  static thread_local std::string banner;
  common::Env env;
  banner = qz::qzvget(env).banner;
  return banner.c_str();
}

extern "C" const char* qzsessionbanner(qzsession* session) {
  static thread_local std::string banner;
  banner = qz::qzvget(qz::qzpcxsyscontext(*unwrap(session))).banner;
  return banner.c_str();
}

extern "C" unsigned qzsessionpackages(qzsession* session) {
  qz::qzpcx& cx = *unwrap(session);
  common::Env& env = qz::qzpcxsyscontext(cx);
  return qz::qzdioregister(env, cx);
}

extern "C" unsigned qzsessionjava(qzsession* session) {
  qz::qzpcx& cx = *unwrap(session);
  return qz::qzpbujavaregister(qz::qzpcxsyscontext(cx), cx);
}

extern "C" unsigned qzsessionlogon(qzenv* env, qzsession* session, const char* connect) {
  qz::qzpcx& cx = *unwrap(session);
  common::Env& e = qz::qzpcxsyscontext(cx);
  if (qz::qzpoclogon(e, cx, connect ? connect : "/", 0, 0) == 0) return 0;
  // The caller reports the failure, once.
  handOver(env, cx, e);
  return env->env.errors().last() ? env->env.errors().last() : 1;
}

extern "C" int qzinterpret(qzsession* session, const char* line, int newInput) {
  qz::qzpcx& cx = *unwrap(session);
  common::Env& env = qz::qzpcxsyscontext(cx);
  qz::qziin* in = qz::qziinof(cx);
  if (!in) return qz::kQziinFailed;
  int rc = qz::qziininterpret(env, *in, line ? line : "", newInput != 0);
  if (rc == qz::kQziinFailed) qz::qzpcxperrors(env, cx, true);
  else if (rc != qz::kQziinMore) env.errors().clear();
  if (qz::qzpprtakequitfamily(cx)) rc = qz::kQziinQuit;
  return rc;
}

extern "C" int qznostatus(const char* line) { return qz::qziinnostatus(line ? line : "") ? 1 : 0; }

extern "C" void qzholdoutput(int hold) { qz::qzpcxoutputhold(hold != 0); }

extern "C" void qzsetlinereader(qzsession* session, qzlinereader reader, void* data) {
  if (!reader) {
    qz::qzpprsetreader(*unwrap(session), nullptr);
    return;
  }
  qz::qzpprsetreader(*unwrap(session), [reader, data](std::string_view prompt) -> std::optional<std::string> {
    const std::string text(prompt);
    const char* line = reader(data, text.c_str());
    if (!line) return std::nullopt;
    if (line == qzinputdropped()) return std::string(qz::kQzpprDropped);
    return std::string(line);
  });
}

extern "C" const char* qzinputdropped(void) {
  static const char dropped[] = "";
  return dropped;
}

extern "C" const char* qzscriptanswer(int fallback) {
  return fallback ? "y (the next line is no answer: it is read as a statement)"
                  : "n (the next line is no answer: it is read as a statement)";
}

extern "C" int qzanswerof(const char* line) {
  std::string_view t(line ? line : "");
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  std::string word;
  for (const char c : t) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "y" || word == "yes") return 1;
  if (word == "n" || word == "no") return 0;
  return -1;
}

namespace {

// The answer a script gets when the line after a question is a statement:
// a unit typed again replaces the one of its name, as the script gives it
// anew (a SQL script's CREATE OR REPLACE does the same); every other
// question is answered no, which ends, writes and removes nothing.
int scriptAnswer(common::MsgCode code) {
  return code == qz::kQzpspAskReplace || code == qz::kQzpspAskReplaceStub ? 1 : 0;
}

}  // namespace

extern "C" void qzsetconfirmreader(qzsession* session, qzconfirmreader reader, void* data) {
  qz::qzpcx& cx = *unwrap(session);
  if (!reader) {
    cx.confirmHook = nullptr;
    return;
  }
  cx.confirmHook = [reader, data](common::Env& env, qz::qzpcx& s, common::MsgCode code,
                                  std::span<const std::string_view> args, int& answer) -> common::MsgCode {
    std::string question;
    if (common::MsgCode rc = qz::qzpcxquestion(env, s, code, args, question)) return rc;
    const int fallback = scriptAnswer(code);
    // A question asked by a command of a command file is answered by the
    // file's next line, as piped input answers its own; a file that ends
    // first gives no answer. A next line that is no answer is a statement:
    // the file reads it next, and the question takes the script's answer.
    if (qz::qziin* in = qz::qziinof(s);
        in && std::any_of(in->levels.begin(), in->levels.end(), [](const auto& l) { return l.file && l.lines; })) {
      std::optional<std::string> got = qz::qziinfnext(*in);
      std::string shown = question;
      if (!shown.empty() && shown.back() != ' ') shown += ' ';
      if (!got) {
        qz::qzpcxmessage(env, s, shown + "\n");
        env.errors().push(common::codes::kConsoleEnd);
        return common::codes::kConsoleEnd;
      }
      answer = qzanswerof(got->c_str());
      if (answer < 0) {
        answer = fallback;
        qz::qziinfunread(*in, std::move(*got));
        qz::qzpcxmessage(env, s, shown + qzscriptanswer(fallback) + "\n");
        return 0;
      }
      qz::qzpcxmessage(env, s, shown + *got + "\n");
      return 0;
    }
    const char* line = reader(data, question.c_str(), fallback);
    if (!line) {
      env.errors().push(common::codes::kConsoleEnd);
      return common::codes::kConsoleEnd;
    }
    answer = line[0] == 'y' || line[0] == 'Y' ? 1 : 0;
    return 0;
  };
}

extern "C" int qzinputfile(qzsession* session, const char* file) {
  qz::qzpcx& cx = *unwrap(session);
  common::Env& env = qz::qzpcxsyscontext(cx);
  qz::qziin* in = qz::qziinof(cx);
  if (!in) return qz::kQziinFailed;
  const int rc = qz::qziinfinterpret(env, *in, file ? file : "");
  qz::qzpcxperrors(env, cx, true);
  return rc;
}

extern "C" const char* qzprompt(qzsession* session) {
  static thread_local std::string prompt;
  qz::qzpcx& cx = *unwrap(session);
  prompt = qz::qziinprompt(qz::qzpcxsyscontext(cx), cx);
  return prompt.c_str();
}

extern "C" const char* qzcontinuationprompt(const char* prompt) {
  static thread_local std::string cont;
  cont = qz::qziincontinuation(prompt ? prompt : "");
  return cont.c_str();
}

extern "C" const char* qzmask(const char* text) {
  static thread_local std::string masked;
  masked = qz::qziinmask(text ? text : "");
  return masked.c_str();
}

extern "C" const char* qzmasktyped(qzsession* session, const char* line, int newInput) {
  static thread_local std::string masked;
  qz::qziin* in = session ? qz::qziinof(*unwrap(session)) : nullptr;
  masked = in ? qz::qziinmasktyped(*in, line ? line : "", newInput == 0) : qz::qziinmask(line ? line : "");
  return masked.c_str();
}

struct qzsecret {
  db::Secret secret;
};

extern "C" qzsecret* qzsecrettake(char* argument) { return new qzsecret{db::takeArgument(argument)}; }

extern "C" qzsecret* qzsecretmake(const char* text, size_t length) {
  return new qzsecret{db::Secret(std::string_view(text ? text : "", text ? length : 0))};
}

extern "C" const char* qzsecrettext(const qzsecret* secret) {
  return secret && secret->secret.data() ? secret->secret.data() : "";
}

extern "C" void qzsecretfree(qzsecret* secret) { delete secret; }

extern "C" void qzwipe(void* bytes, size_t size) { db::wipeBytes(static_cast<char*>(bytes), size); }

extern "C" int qzrunwiped(int argc, char** argv, int (*body)(int, char**)) {
  return db::runOnWipedStack(argc, argv, body);
}

extern "C" int qzneedspassword(const char* connect) {
  const std::string_view c(connect ? connect : "");
  const std::size_t at = c.find('@');
  const std::string_view user = c.substr(0, at);
  return !user.empty() && user.find('/') == std::string_view::npos ? 1 : 0;
}

extern "C" void qzpause(void) { qz::qzpxcpause(); }

extern "C" int qzpausetaken(void) { return qz::qzpxctakepause() ? 1 : 0; }

extern "C" int qzzcxbatchconvert(qzenv* env, qzsession* session, const qzconversion* how, char* logPath,
                                 unsigned logPathSize) {
  qz::qzpcx& cx = *unwrap(session);
  common::Env& e = qz::qzpcxsyscontext(cx);
  if (logPath && logPathSize) logPath[0] = '\0';
  if (!how || !how->library) {
    env->env.errors().push(common::msgcode("qzzcx", 1));
    handOver(env, cx, env->env);
    return 4;
  }
  qz::qzzcxfile file;
  file.library = how->library;
  if (how->log) file.log = how->log;
  file.append = how->append != 0;
  file.reportOnly = how->reportOnly != 0;
  if (how->saveAs) file.saveAs = how->saveAs;
  std::string path;
  const int result = qz::qzzcxconvertfile(e, cx, file, path);
  if (logPath && logPathSize) {
    const std::size_t n = std::min<std::size_t>(path.size(), logPathSize - 1);
    path.copy(logPath, n);
    logPath[n] = '\0';
  }
  // The failure's error goes to the caller's environment (the session may
  // keep its own).
  if (result == 4) handOver(env, cx, e);
  return result;
}

namespace {

// The debugger servers of the sessions that asked for one.
std::map<qz::qzpcx*, std::unique_ptr<qz::qzbcx>>& debugServers() {
  static auto* servers = new std::map<qz::qzpcx*, std::unique_ptr<qz::qzbcx>>;
  return *servers;
}

}  // namespace

extern "C" int qzdebugserverstart(qzenv* env, qzsession* session) {
  qz::qzpcx* cx = unwrap(session);
  // A front end debugs stored code too: the server-side debugging link opens
  // before the server (a link that cannot open is reported; the server stands).
  {
    const int before = env->env.errors().count();
    if (qz::qzpprconnect(env->env, *cx, cx->currentHost) && env->env.errors().count() > before)
      qz::qzpcxperrors(env->env, *cx, true);
  }
  qz::qzbcxattrs a;
  a.cx = cx;
  a.mode = qz::kQzbcxServer;
  a.frontend = qz::qzbjvfrontend(qz::kQzbcxServer);
  // Called again, with a new token, each time a front end has left.
  a.callbacks.address = [first = true](common::Env&, qz::qzbcx&, std::string_view host, int port,
                                       std::string_view token) mutable -> common::MsgCode {
    std::fprintf(stderr, "Debugger: address %.*s:%d token %.*s\n", static_cast<int>(host.size()), host.data(), port,
                 static_cast<int>(token.size()), token.data());
    std::fprintf(stderr, first ? "Debugger: waiting for a front end to attach (press Ctrl-C to stop)\n"
                               : "Debugger: the front end left; the program runs on and another may attach\n");
    std::fflush(stderr);
    first = false;
    return 0;
  };
  // The engine ends the run when it takes the abort request; the host has
  // nothing more to do.
  a.callbacks.abort = [](common::Env&, qz::qzbcx&) -> common::MsgCode { return 0; };
  // The front end browses the session's host variables and connection, and
  // reads and assigns the variables (also as :NAME watches).
  a.root = qz::qzbfhroot(*cx, a.callbacks);
  std::unique_ptr<qz::qzbcx> bcx = qz::qzbcxcreate(env->env, std::move(a));
  if (!bcx) return 1;  // qzenverror reads the reason
  debugServers()[cx] = std::move(bcx);
  return 0;
}

extern "C" void qzdebugserverstop(qzenv* env, qzsession* session) {
  auto it = debugServers().find(unwrap(session));
  if (it == debugServers().end()) return;
  qz::qzbcxdestroy(env->env, std::move(it->second));
  debugServers().erase(it);
}

extern "C" qzdbsession* qzsessiondatabase(qzsession* session) {
  qz::qzpcx& cx = *unwrap(session);
  db::Session* s = cx.connection ? cx.connection->main.service : nullptr;
  return reinterpret_cast<qzdbsession*>(s);
}

namespace {

// A registered-session operation on the host's database session, in the
// session's environment.
unsigned onDatabase(qzenv* env, qzsession* session, qzdbsession* database,
                    common::MsgCode (*operation)(common::Env&, qz::qzpcx&, db::Session&)) {
  if (!database) {
    env->env.errors().push(qz::kQzpseNoSession);
    return qz::kQzpseNoSession;
  }
  qz::qzpcx& cx = *unwrap(session);
  common::Env& e = qz::qzpcxsyscontext(cx);
  return reported(env, cx, e, operation(e, cx, *unwrap(database)));
}

}  // namespace

extern "C" unsigned qzpseregister(qzenv* env, qzsession* session, qzdbsession* database) {
  return onDatabase(env, session, database, qz::qzpseregister);
}

extern "C" unsigned qzpseunregister(qzenv* env, qzsession* session, qzdbsession* database) {
  return onDatabase(env, session, database, qz::qzpseunregister);
}

extern "C" unsigned qzpprreattach(qzenv* env, qzsession* session, const char* id) {
  qz::qzpcx& cx = *unwrap(session);
  common::Env& e = qz::qzpcxsyscontext(cx);
  return reported(env, cx, e, qz::qzpprreattach(e, cx, id ? id : ""));
}

extern "C" int qzpprdisconnect(qzenv*, qzsession*) { return 0; }
