// The statement command: a line without a dot whose first word is not
// select. Lines are collected until the text is complete, then classified:
// statements that change database objects or privileges run on the
// session's connection, after which what mirrors the changed object is
// invalidated (a stored unit that does not compile is stored, and said so
// with its errors); any other text is evaluated locally (a unit is created and
// compiled, a block is compiled and run; a lone SQL statement runs as a
// block of one statement).
#include <string>
#include <utility>

#include "common/env.h"
#include "exec/qzbcx.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/db_stubs.h"
#include "engine/run.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpup.h"
#include "interp/qzccokeep.h"
#include "interp/qzcmd.h"
#include "interp/qzcplclass.h"
#include "interp/qzcplinval.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "nls/nls.h"
#include "units/qzpnd.h"
#include "units/qzppu.h"
#include "units/qzpsp.h"
#include "units/qzpspeval.h"

namespace qz {

namespace {

constexpr common::MsgCode kNotConnected = common::msgcode("qzcpl", 1);
constexpr common::MsgCode kNoSemicolon = common::msgcode("qzcpl", 3);
constexpr common::MsgCode kCallInto = common::msgcode("qzcpl", 4);
constexpr common::MsgCode kStatementFailed = common::msgcode("qzcpl", 5);
constexpr common::MsgCode kStoredWithErrors = common::msgcode("qzcpl", 2);  // class s

// The type under which the database keeps a stored unit's errors.
std::string errorsType(const qzcplclass& c) {
  std::string type;
  switch (c.object) {
    case common::Tok::KwProcedure: type = "PROCEDURE"; break;
    case common::Tok::KwFunction: type = "FUNCTION"; break;
    case common::Tok::KwPackage: type = "PACKAGE"; break;
    case common::Tok::KwType: type = "TYPE"; break;
    case common::Tok::KwTrigger: type = "TRIGGER"; break;
    default: return type;
  }
  if (c.body) type += " BODY";
  return type;
}

qzisn oneName(std::string text) {
  qzisn n;
  n.parts.push_back(text);
  n.quoted.push_back(false);
  n.typed = std::move(text);
  return n;
}

// Typed text that is not a unit or a block (a lone INSERT or COMMIT, say)
// runs as a block of that one statement.
int evaluate(common::Env& env, qziin& in, qzpcx& cx, const std::string& text) {
  qzppu* unit = nullptr;
  int suspended = 0;
  // DDL committed since the last command (by a block, another connection
  // or another process) is applied before anything compiles, with the
  // breakpoints of the units it invalidates kept.
  qzccosync(env, in, cx);
  if (qzpsptype(env, text) != kQzppuUnknown) {
    // A unit typed again keeps its breakpoints and triggers where its new
    // text still has code on their lines; the others move or are named.
    const qzccoplaced kept = qzccokeepplaced(env, cx);
    const int rc = qzpspeval(env, cx, text, unit, suspended) == 0 ? 0 : 1;
    qzccorestoreplaced(env, in, cx, kept);
    return rc;
  }
  // A statement that a "/" line ended without its ";" gets one, on a line
  // of its own so that a note at the statement's end cannot swallow it.
  bool complete = false, empty = false;
  qzipriscomplete(text, complete, empty);
  const bool open = !complete && !empty;
  const bool atLineStart = text.empty() || text.back() == '\n';
  const std::string trailing =
      std::string(open ? (atLineStart ? ";\n" : "\n;\n") : (atLineStart ? "" : "\n")) + "END;\n";
  const qzpspwrap wrap{"BEGIN\n", trailing};
  if (qzpspeval(env, cx, text, unit, suspended, wrap) == 0) return 0;
  // The block is the prompt's own wrapping: the user typed a statement, so
  // its failure reads as the statement's error, not as an exception of a
  // block nobody wrote.
  // An application error (a trigger's, say) is told the same way.
  const common::ErrorEntry* top = env.errors().entry(-1);
  std::string why;
  if (top && top->code == kQzpxcUnhandled && top->args.size() == 2) why = top->args[1];
  else if (top && top->code == kQzpxcApplication && top->args.size() == 1) why = top->args[0];
  if (!why.empty()) {
    env.errors().pop();
    env.errors().push(kStatementFailed, {why});
  }
  return 1;
}

}  // namespace

int qzcplparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, std::unique_ptr<qzipt>& out) {
  const std::string_view text = s.text.substr(s.pos);
  bool complete = false, empty = false;
  // The collected input from its start: its scan goes on from the last line.
  if (s.pos == 0) qzipriscomplete(text, complete, empty, in.inputScan);
  else qzipriscomplete(text, complete, empty);
  // After a "/" line what was collected runs as it stands: the compiler
  // reports what is missing, and the next line starts afresh.
  if (!complete && !in.inputEnded) return 2;
  if (empty) return 0;
  out = std::make_unique<qzipt>();
  out->cmd = &cmd;
  qzikp t;
  t.id = kw::Text;
  t.text = std::string(text);
  out->keywords.push_back(std::move(t));
  const qzcplclass c = qzcplclassify(text);
  if (c.verb == common::Tok::None) return 0;
  qzikp st;
  st.id = kw::Statement;
  // The fourth word: the text was ended by a "/" line, which stands for its ";".
  st.ints = {static_cast<std::int32_t>(c.verb), static_cast<std::int32_t>(c.object), c.body ? 1 : 0,
             in.inputEnded ? 1 : 0};
  out->keywords.push_back(std::move(st));
  if (c.object == common::Tok::None) return 0;
  // PROGRAM: the object's name, then its owner (the session's user when
  // the text names none).
  qzikp p;
  p.id = kw::Program;
  if (c.name) {
    p.names.push_back(oneName(qzcplname(*c.name)));
    std::string owner;
    if (c.owner) {
      owner = qzcplname(*c.owner);
    } else {
      common::ErrorFrame quiet(env.errors());
      qzpuporauser(env, in.session(), owner);
    }
    if (!owner.empty()) p.names.push_back(oneName(owner));
  }
  out->keywords.push_back(std::move(p));
  return 0;
}

int qzcplexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  auto text = qzikpfnd(pt.keywords, kw::Text, false);
  if (!text || !text->text) return 0;
  auto statement = qzikpfnd(pt.keywords, kw::Statement, false);
  if (!statement || statement->ints.size() != 4) return evaluate(env, in, cx, *text->text);
  qzcplclass c;
  c.verb = static_cast<common::Tok>(static_cast<std::uint32_t>(statement->ints[0]));
  c.object = static_cast<common::Tok>(static_cast<std::uint32_t>(statement->ints[1]));
  c.body = statement->ints[2] != 0;
  auto program = qzikpfnd(pt.keywords, kw::Program, false);
  std::optional<std::string> name, owner;
  if (program && !program->names.empty()) {
    name = program->names[0].parts.front();
    if (program->names.size() > 1) owner = program->names[1].parts.front();
  }
  // A stored unit's source keeps its semicolons; any other statement is cut
  // at its first one.
  std::string send;
  if (program && qzcplkeepssemicolons(c)) {
    send = *text->text;
  } else {
    auto cut = qzcplcut(*text->text);
    if (!cut && statement->ints[3]) {
      // Ended by a "/" line, as in hvsql scripts: the statement is all of it.
      cut = *text->text;
    }
    if (!cut) {
      env.errors().push(kNoSemicolon);
      return 1;
    }
    send = std::move(*cut);
  }
  // The prompt has no host variable a CALL could fill: rather than run the
  // call and drop its result, the statement is refused.
  if (c.verb == common::Tok::KwCall && qzcplhasinto(send)) {
    env.errors().push(kCallInto);
    return 1;
  }
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kNotConnected);
    return 1;
  }
  // Actions on stand-ins of stored units outlive a statement that makes
  // their unit again; one whose unit went is named with the reason.
  struct Restore {
    common::Env& env;
    qziin& in;
    qzpcx& cx;
    qzccokept kept;
    ~Restore() { qzccorestore(env, in, cx, kept, true); }
  } restore{env, in, cx, qzccokeep(env, cx)};
  // A CALL runs stored code: a front end sets its breakpoints first, as
  // before a run.
  if (c.verb == common::Tok::KwCall && qzbcxbeforesql(env, cx)) return 1;
  db::Statement st;
  in.runsReset = false;
  db::Status s = st.prepare(*cx.connection->main.service, send);
  if (s.ok()) s = st.execute();
  // The stored run stopped in this statement was reset at the user's RESET:
  // the statement ends there, as asked, without an error.
  const bool resetAsked = std::exchange(in.runsReset, false);
  if (!s.ok() && resetAsked && s.number == engine::vm::kRunAborted) return 0;
  if (!s.ok()) {
    qzpocerrpush(env, cx.connection->errHandle, s);
    return 1;
  }
  // A unit stored although it does not compile: the user learns it now,
  // with its errors, not at its first call.
  if (!st.info().ok() && name && owner) {
    const std::string type = errorsType(c);
    const std::string full = *owner + "." + *name;
    const std::string shown = type.empty() ? std::string("unit") : nls::toLower(type);
    const std::string_view args[] = {shown, full};
    qziinprintf(env, in, kStoredWithErrors, args);
    if (!type.empty())
      for (const std::string& e : engine::dblink::storedErrors(*cx.connection->main.service, *owner, *name, type))
        qziinmessage(env, in, "  " + e + "\n");
  }
  // Units compiled against an object the statement changed lose their
  // compiled form now, so that what is shown of them is true at once; their
  // breakpoints and triggers stay (the units compile again for them).
  const qzccoplaced placed = qzccokeepplaced(env, cx, false);
  struct RestorePlaced {
    common::Env& env;
    qziin& in;
    qzpcx& cx;
    const qzccoplaced& kept;
    ~RestorePlaced() { qzccorestoreplaced(env, in, cx, kept); }
  } restorePlaced{env, in, cx, placed};
  qzpndsync(env, cx);
  // The database node heard the DDL from the database itself; what is
  // left is the session's own compiled units.
  if (!program || !name) return 0;
  if (c.verb == common::Tok::KwCreate && c.object == common::Tok::KwClass) {
    std::string made;
    common::ErrorFrame quiet(env.errors());
    if (qzpuplastddlname(env, cx, made) == 0 && !made.empty()) name = made;
  }
  if (owner) {
    if (qzcplinvaldeps(env, cx, *owner, *name)) return 1;
    if (qzcpldropunits(env, cx, *owner, *name, c.verb == common::Tok::KwDrop)) return 1;
  }
  return 0;
}

}  // namespace qz
