// The interpreter: every line of the text front end passes through it.
#include "interp/qziin.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>

#include "common/env.h"
#include "common/line_reader.h"
#include "db/secret.h"
#include "exec/qzacx.h"
#include "exec/qzpms.h"
#include "exec/qzpprstop.h"
#include "exec/qzpxc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qzcmd.h"
#include "interp/qziinf.h"
#include "interp/qzictrows.h"
#include "interp/qzipr.h"
#include "units/qzpcxs.h"
#include "units/qzppa.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpspeval.h"

namespace qz {

namespace {

constexpr std::size_t kPrintRoom = 128;
constexpr common::MsgCode kCutLine = common::msgcode("qziin", 2);
constexpr common::MsgCode kLocationFormat = common::msgcode("qziin", 1);

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::unique_ptr<qzicd> lineCommand(const char* module, std::initializer_list<int> keywords, qzicdparsefn parse,
                                   qzicdexecfn execute) {
  auto cmd = std::make_unique<qzicd>();
  cmd->module = module;
  cmd->nameCode = common::msgcode(module, 1);
  cmd->helpCode = common::msgcode(module, 2);
  for (int id : keywords) cmd->keywords.push_back({id, qzikpkind::None, {}});
  cmd->parse = std::move(parse);
  cmd->execute = std::move(execute);
  return cmd;
}

// Pushes a plain level directly inside a file level, for one call.
class PlainLevel {
 public:
  explicit PlainLevel(qziin& in) : in_(in), pushed_(!in.levels.empty() && in.levels.back().file) {
    if (pushed_) in_.levels.push_back({false, {}, {}});
  }
  ~PlainLevel() {
    if (pushed_) in_.levels.pop_back();
  }
  PlainLevel(const PlainLevel&) = delete;
  PlainLevel& operator=(const PlainLevel&) = delete;

 private:
  qziin& in_;
  bool pushed_;
};

// Whether a word the table lacks names a command that only sessions with
// the named-session switch have: the user is told how to turn it on.
bool namedOnly(common::Env& env, qzpcx& cx, std::string_view typed) {
  if (typed.size() < 3 || (cx.mode & kQzpcxSharedInterpreter)) return false;
  common::ErrorFrame quiet(env.errors());
  for (const qzictrow& row : qzictrows()) {
    if (row.condition != kQzictNamed && row.condition != kQzictHostNamed) continue;
    std::string word;
    if (qzpstfind(env, cx, 0, common::msgcode(row.module, 1), word, 30)) continue;
    if (typed.size() <= word.size() && sameWord(typed, std::string_view(word).substr(0, typed.size()))) return true;
  }
  return false;
}

}  // namespace

qziin::qziin(qzpcx& cx) : cx_(&cx) {}

qziin::~qziin() {
  qziinremember(*this, nullptr, 0);
  if (log) std::fclose(log);
}

common::MsgCode qziin::message(common::Env& env, std::string_view text) { return qziinmessage(env, *this, text); }

qziin* qziinof(qzpcx& cx) { return cx.interp; }

std::string qziinprompt(common::Env& env, qzpcx& cx) {
  const std::size_t runs = cx.runList ? cx.runList->count() : 0;
  common::ErrorFrame quiet(env.errors());
  std::string prompt, format;
  if (runs > 0 && qzpstfind(env, cx, 0, common::msgcode("qzuiw", 2), format, 60) == 0) {
    const std::int32_t n[] = {static_cast<std::int32_t>(runs)};
    if (qzxstprintf(env, prompt, 61, format, {}, n) == 0) return prompt;
  }
  if (qzpstfind(env, cx, 0, common::msgcode("qzuiw", 1), prompt, 60)) prompt = "Halvec> ";
  return prompt;
}

std::string qziincontinuation(std::string_view prompt) {
  const std::size_t width = std::min<std::size_t>(prompt.size(), 60);
  std::string cont(width, ' ');
  if (width > 2) {
    cont[width - 3] = '+';
    cont[width - 2] = '>';
  }
  return cont;
}

namespace {

// The location of a stop in stored code: ".LIST HERE", made of the
// command's and keyword's words, run as if typed (as the client stop
// entry below does).
void listHere(common::Env& env, qziin& in) {
  qzpcx& cx = in.session();
  std::string list = "list", here = "HERE";
  qzpstfind(env, cx, 0, common::msgcode("qzcli", 1), list, 30);
  qzpstfind(env, cx, 0, common::msgcode("qzikw", 54), here, 30);
  std::string format, line;
  if (qzpstfind(env, cx, 0, kLocationFormat, format) == 0) {
    const std::string_view args[] = {list, here};
    if (qzxstprintf(env, line, kPrintRoom, format, args, {}) == 0) {
      // The statement being typed, and how far it was read, stay as they were.
      const std::string saved = in.input;
      const qziprcarry savedScan = in.inputScan;
      qziininterpret(env, in, line, true);
      in.input = saved;
      in.inputScan = savedScan;
    }
  }
}

}  // namespace

std::unique_ptr<qziin> qziincreate(common::Env& env, qzpcx& cx) {
  auto in = std::make_unique<qziin>(cx);
  in->table = qzictcreate(env, cx);
  if (!in->table) return nullptr;
  in->query = lineCommand("qzcse", {kw::Text, kw::Query}, qzcseparse, qzcseexecute);
  in->statement = lineCommand("qzcpl", {kw::Text, kw::Statement, kw::Program}, qzcplparse, qzcplexecute);
  // Typed blocks run in the execution layer.
  qzpspsetblockrunner(qzpxcrunblock);
  if (cx.debugActions) {
    qziin* raw = in.get();
    cx.debugActions->stopHook = [raw](common::Env& e, qzpxc& xc) { return qziinstophook(e, *raw, xc); };
  }
  // Restoring a session's libraries quiets its interpreter.
  qzpcxssetquieter([](qzpcx& c, bool quiet) {
    qziin* i = c.interp;
    if (!i) return false;
    const bool was = (i->flags & kQziinQuiet) != 0;
    i->flags = quiet ? (i->flags | kQziinQuiet) : (i->flags & ~kQziinQuiet);
    return was;
  });
  // Stops in stored code read their commands through the same interpreter.
  {
    qziin* raw = in.get();
    qzpprcommands commands;
    commands.here = [raw](common::Env& e) {
      common::ErrorFrame quiet(e.errors());
      listHere(e, *raw);
    };
    commands.prompt = [raw](common::Env& e) { return qziinprompt(e, raw->session()); };
    commands.run = [raw](common::Env& e, std::string_view line, bool newInput) {
      return qziininterpret(e, *raw, line, newInput);
    };
    commands.input = [raw](common::Env&) { return qziinfnext(*raw); };
    qzpprsetcommands(cx, std::move(commands));
  }
  return in;
}

void qziindestroy(common::Env&, std::unique_ptr<qziin> in) {
  if (!in) return;
  qzpcx& cx = in->session();
  if (cx.debugActions) cx.debugActions->stopHook = nullptr;
  qzpprsetcommands(cx, {});
}

void qziinsetsession(common::Env&, qziin& in, qzpcx& cx) { in.setSession(cx); }

common::MsgCode qziinmessage(common::Env& env, qziin& in, std::string_view text) {
  if (in.flags & kQziinQuiet) return 0;
  if (common::MsgCode rc = qzpcxmessage(env, in.session(), text)) return rc;
  return qziinlog(env, in, text);
}

common::MsgCode qziinlog(common::Env& env, qziin& in, std::string_view text) {
  if (!(in.flags & kQziinLogging) || !in.log) return 0;
  std::fwrite(text.data(), 1, text.size(), in.log);
  std::fflush(in.log);
  std::string copy(text);
  return in.observers.notify(env, &copy, kQziinEvLogged);
}

common::MsgCode qziinprintf(common::Env& env, qziin& in, common::MsgCode code, std::span<const std::string_view> texts,
                            std::span<const std::int32_t> ints) {
  qzpcx& cx = in.session();
  std::string format;
  if (common::MsgCode rc = qzpstfind(env, cx, 0, code, format)) return rc;
  std::string line;
  bool cut = false;
  if (qzxstprintf(env, line, kPrintRoom, format, texts, ints)) {
    if (env.errors().last() != common::msgcode("qzxst", 4)) return env.errors().last();
    env.errors().pop();
    if (common::MsgCode rc = qzxstprintf(env, line, 1 << 16, format, texts, ints)) return rc;
    line.resize(kPrintRoom - 1);
    cut = true;
  }
  line += '\n';
  if (common::MsgCode rc = qziinmessage(env, in, line)) return rc;
  if (cut) return qziinprintf(env, in, kCutLine);
  return 0;
}

std::string qziinmasktyped(qziin& in, std::string_view line, bool continues) {
  if (!continues) in.typedMask = {};
  return qziinmask(line, in.typedMask);
}

std::string qziinaddhistory(qziin& in, std::string_view line, bool continues) {
  std::string kept = qziinmasktyped(in, line, continues);
  if (line.empty()) return kept;
  in.history.push_back(kept);
  qziinsethistorylimit(in, in.historyLimit);
  return kept;
}

void qziinsethistorylimit(qziin& in, std::size_t limit) {
  in.historyLimit = limit;
  while (in.history.size() > limit) in.history.pop_front();
}

bool qziinslashline(std::string_view line) {
  const std::size_t i = line.find_first_not_of(" \t\r\n\f\v");
  return i != std::string_view::npos && line[i] == '/' && line.find_first_not_of(" \t\r\n\f\v", i + 1) == std::string_view::npos;
}

bool qziinnostatus(std::string_view text) {
  const std::size_t i = text.find_first_not_of(" \t\r\n\f\v");
  if (i == std::string_view::npos || qziinslashline(text)) return true;
  const std::string_view rest = text.substr(i);
  const std::size_t nl = rest.find('\n');
  if (rest.starts_with("--") && (nl == std::string_view::npos || nl + 1 == rest.size())) return true;
  // Comments that are closed where the text ends, and nothing else.
  if (!rest.starts_with("--") && !rest.starts_with("/*")) return false;
  bool complete = false, empty = false;
  qzipriscomplete(text, complete, empty);
  return complete && empty;
}

int qziinparse(common::Env& env, qziin& in, std::string_view text, bool newInput, std::unique_ptr<qzipt>& out) {
  out.reset();
  if (text.empty()) return 0;
  // A line holding only "/" ends the statement being collected, as in SQL
  // scripts; after a complete one there is nothing left for it to end.
  in.inputEnded = false;
  if (qziinslashline(text)) {
    if (newInput || in.input.empty()) {
      in.input.clear();
      in.inputScan.reset();
      return 0;
    }
    if (in.current == in.statement.get() || in.current == in.query.get()) {
      in.inputEnded = true;
      text = {};
    }
  }
  if (newInput) {
    in.input.clear();
    in.inputScan.reset();
  }
  in.input += text;
  qziprscan s{in.input, 0, in.continuation};
  const bool dot = qziprdot(s) != 0;
  std::optional<qzisn> first;
  int rc = qziprsname(env, s, first, 0);
  if (rc == 2) return 2;
  if (rc == 0 && first) {
    const std::string word = qzisngname(env, kQzisnPath, *first).value_or("");
    if (!dot) {
      // A query may begin with its WITH clause.
      in.current = sameWord(word, "select") || sameWord(word, "with") ? in.query.get() : in.statement.get();
    } else {
      in.current = qzictfind(env, in.session(), *in.table, word);
      if (!in.current) {
        env.errors().push(namedOnly(env, in.session(), word) ? kQziinNamedOnly : kQziinUnknown, {word});
        return 1;
      }
    }
    s.pos = 0;
    rc = in.current->parse(env, *in.current, in, s, out);
    if (rc != 0 && rc != 1) return rc;
  }
  if (in.flags & kQziinEcho) {
    std::string shown = qziinmask(in.input);
    if (shown.empty() || shown.back() != '\n') shown += '\n';
    qziinmessage(env, in, shown);
  }
  if (rc == 1 && in.current && in.current->module == "qzcco") {
    // A connect line that failed its parse keeps no copy of its password.
    std::fill(in.input.begin(), in.input.end(), '\0');
    in.input.clear();
    in.inputScan.reset();
  }
  return rc;
}

int qziinexecute(common::Env& env, qziin& in, qzipt& pt) {
  if (!pt.cmd || !pt.cmd->execute) {
    env.errors().push(kQzicdNoExecute);
    return 1;
  }
  qzicd* saved = in.executing;
  in.executing = pt.cmd;
  const int rc = pt.cmd->execute(env, *pt.cmd, in, pt);
  in.executing = saved;
  return rc;
}

int qziinstep(common::Env& env, qziin& in, std::string_view text, bool newInput) {
  if (!in.abbreviated) {
    in.abbreviated = true;
    if (qzictabbrev(env, in.session(), *in.table)) return 1;
  }
  std::unique_ptr<qzipt> pt;
  const int rc = qziinparse(env, in, text, newInput, pt);
  if (rc != 0 || !pt) return rc;
  return qziinexecute(env, in, *pt);
}

int qziininterpret(common::Env& env, qziin& in, std::string_view text, bool newInput) {
  PlainLevel level(in);
  return qziinstep(env, in, text, newInput);
}

common::MsgCode qziinfresolve(common::Env& env, qziin& in, std::string_view fileName, std::string& found) {
  // A name with an extension is taken as it stands; one without finds the
  // library text form before the source form before the bare name.
  static constexpr std::string_view kBare[] = {"hvd", "hvs", ""};
  static constexpr std::string_view kAsGiven[] = {""};
  const std::string_view base = fileName.substr(fileName.find_last_of('/') + 1);
  const bool hasExtension = base.find('.') != std::string_view::npos;
  return qzppanresolve(env, in.session(), fileName, found,
                       hasExtension ? std::span<const std::string_view>(kAsGiven) : std::span<const std::string_view>(kBare));
}

common::MsgCode qziinfcheck(common::Env& env, std::string_view path, common::MsgCode refusal) {
  int type = 0;
  {
    common::ErrorFrame quiet(env.errors());
    qzppagftype(env, path, nullptr, type);
  }
  if (type == kQzppaLibrary || type == kQzppaExecutable) {
    env.errors().push(refusal, {path});
    return refusal;
  }
  return 0;
}

int qziinfinterpret(common::Env& env, qziin& in, std::string_view fileName) {
  std::string path;
  if (qziinfresolve(env, in, fileName, path) || qziinfcheck(env, path, kQziinLibraryFile)) return 1;
  return qziinfrun(env, in, path);
}

namespace {

// What a command file's lines pass through: the stream's buffer and the
// line strings, sized so they never move (a moved string leaves its old
// bytes in freed memory) and wiped when the file is done, since a line may
// hold a password (.connect).
struct FileLines {
  std::vector<char> buffer = std::vector<char>(1 << 13);
  std::string line, next;
  FileLines() {
    line.reserve(kQziinFileLineMax + 2);
    next.reserve(kQziinFileLineMax + 2);
  }
  ~FileLines() {
    db::wipeBytes(buffer.data(), buffer.size());
    // Each string held longer lines before its last one: all its room goes.
    for (std::string* s : {&line, &next}) {
      s->resize(s->capacity());
      db::wipeBytes(s->data(), s->size());
    }
  }
};

}  // namespace

int qziinfrun(common::Env& env, qziin& in, const std::string& path) {
  FileLines lines;
  std::ifstream file;
  file.rdbuf()->pubsetbuf(lines.buffer.data(), static_cast<std::streamsize>(lines.buffer.size()));
  file.open(path);
  // A directory opens as a stream that reads nothing: refused like a file
  // that cannot be opened, never run as an empty script.
  std::error_code ec;
  if (!file || std::filesystem::is_directory(path, ec)) {
    env.errors().push(kQziinNoFile, {path});
    return 1;
  }
  qzpcx& cx = in.session();
  int rc = 0;
  std::string& line = lines.line;
  std::size_t number = 0, began = 0;
  int before = 0;       // the result standing when the statement began
  std::string comment;  // the statement's lines while it opened with a comment
  // A stop in stored code reads the lines after the one it stopped in,
  // counted with the rest; a line too long is refused there as here.
  in.levels.push_back({true, [&file, &number, &env, &cx, &next = lines.next]() -> std::optional<std::string> {
                         for (common::LineRead got; (got = common::readLine(file, next, kQziinFileLineMax)) !=
                                                    common::LineRead::kEnd;) {
                           ++number;
                           if (got == common::LineRead::kLine) return next;
                           env.errors().push(kQziinLineTooLong, {std::to_string(kQziinFileLineMax)});
                           qzpcxperrors(env, cx, true);
                         }
                         return std::nullopt;
                       }, {}});
  struct PopLevel {
    qziin& in;
    ~PopLevel() { in.levels.pop_back(); }
  } pop{in};
  // The bound holds while reading, so a line that never ends (a device or
  // a pipe named as the file) takes no more memory than the bound.
  const std::size_t mine = in.levels.size() - 1;
  // A line a question read and gave back comes before the file's next one.
  const auto nextLine = [&]() {
    if (std::optional<std::string> held = std::exchange(in.levels[mine].held, std::nullopt)) {
      line.assign(*held);
      return common::LineRead::kLine;
    }
    const common::LineRead got = common::readLine(file, line, kQziinFileLineMax);
    if (got != common::LineRead::kEnd) ++number;
    return got;
  };
  for (common::LineRead got; (got = nextLine()) != common::LineRead::kEnd;) {
    if (got == common::LineRead::kTooLong) {
      // Never split: the whole line is refused and the statement dropped.
      env.errors().push(kQziinLineTooLong, {std::to_string(kQziinFileLineMax)});
      rc = 1;
    } else if (rc == 2 || !qziinnostatus(line)) {
      line += '\n';
      const bool fresh = rc != 2;
      if (fresh) {
        began = number;
        before = rc;
        comment.clear();
      }
      // A comment over several lines is no command either.
      if (fresh ? qziinopenscomment(line) : !comment.empty()) comment += line;
      rc = qziinstep(env, in, line, fresh);
      if (rc == 0 && !comment.empty() && qziinnostatus(comment)) rc = before;
      // QUIT read from this file at a stop in stored code ends the file too.
      if (qzpprtakequitfamily(cx)) rc = kQziinQuit;
    }
    qzpcxperrors(env, cx, true);
    if (rc == kQziinQuit) break;
  }
  if (rc == kQziinMore) {
    // What was collected is never run in part: the file fails, and says
    // where the statement it cut began.
    env.errors().push(kQziinUnfinished, {path, std::to_string(began)});
    qzpcxperrors(env, cx, true);
    rc = kQziinFailed;
  }
  return rc;
}

std::optional<std::string> qziinfnext(qziin& in) {
  // From the innermost level out; the levels may change under a line read
  // (never while it is being read), so each is taken by index.
  for (std::size_t i = in.levels.size(); i-- > 0;) {
    if (!in.levels[i].file || !in.levels[i].lines) continue;
    if (in.levels[i].held) return std::exchange(in.levels[i].held, std::nullopt);
    if (std::optional<std::string> line = in.levels[i].lines()) return line;
  }
  return std::nullopt;
}

void qziinfunread(qziin& in, std::string line) {
  // The level qziinfnext read from: the innermost whose file has not ended
  // (one that ended gives no line, so the one it read from is further out
  // only when every inner one has ended, which a held line does not change).
  for (std::size_t i = in.levels.size(); i-- > 0;) {
    if (!in.levels[i].file || !in.levels[i].lines) continue;
    in.levels[i].held = std::move(line);
    return;
  }
}

bool qziinopenscomment(std::string_view line) {
  const std::size_t i = line.find_first_not_of(" \t\r\n\f\v");
  return i != std::string_view::npos && line.substr(i).starts_with("/*");
}

common::MsgCode qziinframe(common::Env& env, qziin& in, int which, qzppu*& unit, std::int32_t& line) {
  qzpcx& cx = in.session();
  unit = nullptr;
  line = 0;
  if (!cx.runList || cx.runList->empty()) {
    env.errors().push(kQziinNoRun);
    return kQziinNoRun;
  }
  qzpmsframe f;
  if (common::MsgCode rc = qzpmsget(env, cx.machineState.get(), which, f)) return rc;
  unit = qzpfrunit(env, cx, f.frame);
  // The outermost frame of a typed block is the block's own unit.
  if (!unit && f.frame.unitName.empty() && f.frame.depth == 1 && f.xc && f.xc->unit &&
      (f.xc->unit->kind & kQzppuBlock))
    unit = f.xc->unit;
  line = static_cast<std::int32_t>(f.frame.line);
  return 0;
}

common::MsgCode qziinlist(common::Env& env, qziin& in, qzppu& unit, std::int32_t line) {
  if (qzppuimageonly(unit)) {
    env.errors().push(kQzppuNoSource, {qzppugname(env, in.session(), unit).value_or("")});
    return kQzppuNoSource;
  }
  std::optional<std::string> source = qzppugsource(env, unit);
  if (!source) return env.errors().last();
  if (line == -1) {
    std::string text = *source;
    if (text.empty() || text.back() != '\n') text += '\n';
    return qziinmessage(env, in, text);
  }
  std::size_t start = 0;
  for (std::int32_t n = 1; n < line && start != std::string::npos; ++n) {
    start = source->find('\n', start);
    if (start != std::string::npos) ++start;
  }
  std::string text;
  if (start != std::string::npos && start <= source->size()) {
    const std::size_t end = source->find('\n', start);
    text = source->substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  if (text.size() > 79) text.resize(79);
  return qziinmessage(env, in, text + "\n");
}

common::MsgCode qziinstophook(common::Env& env, qziin& in, qzpxc& xc) {
  qzpcx& cx = in.session();
  qzpxc* newest = cx.runList && !cx.runList->empty() ? cx.runList->at(cx.runList->count() - 1) : nullptr;
  int decision = 3;
  if (newest) {
    if (newest->stopActions.empty()) {
      decision = 1;
    } else {
      const std::vector<qzaac*> asked = newest->stopActions;
      qzaac* kept = nullptr;
      for (qzaac* a : asked) {
        bool stop = false;
        if (common::MsgCode rc = a->wants(env, stop)) return rc;
        if (stop && !kept) kept = a;
      }
      if (kept) decision = 1;
      newest->current = kept;
    }
  }
  if (decision == 3) {
    if (newest == &xc) {
      xc.flags |= kQzpxcRunAgain;
      return 0;
    }
    env.errors().push(kQziinCannotContinue);
    return kQziinCannotContinue;
  }
  // Entering the stop.
  qzpmsresetscope(env, cx.machineState.get());
  if (common::MsgCode rc = in.observers.notify(env, &in, kQziinEvStopEntered)) return rc;
  listHere(env, in);
  if (newest->current)
    if (common::MsgCode rc = newest->current->enter(env)) return rc;
  if (cx.debugActions)
    if (common::MsgCode rc = qzacxenter(env, *cx.debugActions)) return rc;
  if (common::MsgCode rc = in.observers.notify(env, &in, kQziinEvStopHandled)) return rc;
  newest->current = nullptr;
  return 0;
}

}  // namespace qz
