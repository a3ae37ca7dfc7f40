// The interpreter: every line of the text front end passes through it. It
// collects a statement that spans several lines, decides whether a line is a
// dot command, a query or another statement, has it parsed and executed, and
// is the one channel through which commands print: every text goes to the
// session's message output and, while logging, to the log file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "interp/qzicd.h"
#include "interp/qzict.h"
#include "interp/qziinmask.h"
#include "interp/qzipr.h"

namespace common { class Env; }

namespace qz {

class qzpxc;

enum : std::uint32_t { kQziinEcho = 0x1, kQziinQuiet = 0x2, kQziinLogging = 0x4 };
// How many lines the recall history keeps unless told otherwise.
inline constexpr std::size_t kQziinHistoryLimit = 50;
// Observer events of the interpreter (sender: the interpreter; for 4 the text).
enum : std::uint32_t {
  kQziinEvStopEntered = 0x1,
  kQziinEvStopHandled = 0x2,
  kQziinEvLogged = 0x4,
  kQziinEvLogClosed = 0x8,
  kQziinEvLogOn = 0x10,
  kQziinEvLogOff = 0x20,
  kQziinEvLogOpened = 0x40,
};
// Results of the entry points.
enum : int { kQziinDone = 0, kQziinFailed = 1, kQziinMore = 2, kQziinQuit = 3 };

class qziin;
class qzipt;

// Shows a line of a unit (line -1: the whole unit); args are the parsed
// arguments of the command that asks (none for a caller without them).
using qziinlinefn = common::MsgCode (*)(common::Env& env, qziin& in, void* data, qzipt* args, qzppu& unit,
                                        std::int32_t line);
// The unit a source pane shows and its cursor's line and column (counted
// without the pane's margin); unit none when nothing is shown.
using qziinpanefn = common::MsgCode (*)(common::Env& env, qziin& in, void* data, qzppu*& unit,
                                        std::int32_t& line, std::int32_t& column);

// The interpreter's default for showing a line: prints it (qziinlist) and
// remembers it as the current place of a front end without a source pane.
common::MsgCode qziinlistcb(common::Env& env, qziin& in, void* data, qzipt* args, qzppu& unit, std::int32_t line);

class qziin : public MessageSink {
 public:
  explicit qziin(qzpcx& cx);
  ~qziin() override;
  qziin(const qziin&) = delete;
  qziin& operator=(const qziin&) = delete;

  qzpcx& session() { return *cx_; }
  void setSession(qzpcx& cx) { cx_ = &cx; }

  std::uint32_t flags = 0;  // kQziinEcho | kQziinQuiet | kQziinLogging
  // The log file the LOG command opened; owned, closed on destruction.
  std::FILE* log = nullptr;
  char continuation = '\\';
  std::unique_ptr<qzict> table;
  std::unique_ptr<qzicd> query;      // lines beginning with "select"
  std::unique_ptr<qzicd> statement;  // other lines without a dot
  std::string input;                 // the statement being collected
  // The completeness test's progress over `input`; reset with it.
  qziprcarry inputScan;
  // Lines a front end keeps for recall, oldest first: the interpreter
  // never fills it itself. At most `historyLimit` are kept.
  std::deque<std::string> history;
  std::size_t historyLimit = kQziinHistoryLimit;
  // What the typed statement's lines so far leave open for masking its
  // next line (a password on a line of its own).
  qziinmaskcarry typedMask;
  // Set for one parse when a "/" line ended the statement being collected.
  bool inputEnded = false;
  // Set by RESET: a stored call that ends because its stopped run was reset
  // ended as the user asked, and is no error to report.
  bool runsReset = false;
  qzicd* current = nullptr;          // chosen by the last parse
  qzicd* executing = nullptr;
  common::ObserverList observers;
  bool abbreviated = false;
  // Nesting levels: a command file being read is a file level, with the
  // reader of its next line (none at its end), for a stop in stored code,
  // which reads its commands where the command it stopped in came from.
  struct Level {
    bool file = false;
    std::function<std::optional<std::string>()> lines;
    // A line read for a question that was no answer: the file reads it next.
    std::optional<std::string> held;
  };
  std::vector<Level> levels;
  // Suppression of confirmations (NOCONFIRM) while a command runs.
  int noConfirm = 0;
  // Units of libraries closed with nothing unsaved: their files hold these
  // texts, so QUIT loses nothing of a session unit that still reads so.
  struct KeptUnit {
    std::uint32_t kind = 0;
    std::optional<std::string> name, source;
  };
  std::vector<KeptUnit> keptInClosed;
  // How LIST shows a place, and how CURSOR learns the place a source pane
  // shows; a windowed front end installs its own pair (one data for both).
  qziinlinefn currentLine = &qziinlistcb;
  qziinpanefn currentPane = nullptr;
  void* callbackData = nullptr;
  // The unit and line the default callback printed last (the current place
  // of a front end without a source pane); cleared when the unit goes.
  struct Shown {
    qzppu* unit = nullptr;
    std::int32_t line = 0;
  } shown;

  common::MsgCode message(common::Env& env, std::string_view text) override;

 private:
  qzpcx* cx_;
};

// A new interpreter working for the session (its command table built and
// its stop hook installed on the session's debug actions).
std::unique_ptr<qziin> qziincreate(common::Env& env, qzpcx& cx);
// Closes its log and frees it.
void qziindestroy(common::Env& env, std::unique_ptr<qziin> in);
// Points the interpreter at another session of its family.
void qziinsetsession(common::Env& env, qziin& in, qzpcx& cx);

// One line: 0 done, 1 failed (errors on the stack), 2 incomplete (send the
// next line with newInput false), 3 quit. newInput true discards what was
// held from before.
int qziininterpret(common::Env& env, qziin& in, std::string_view text, bool newInput);
// The same without the nesting push.
int qziinstep(common::Env& env, qziin& in, std::string_view text, bool newInput);
// Parses the collected input: 0, 1 or 2, and the parse tree (none for an
// empty line).
int qziinparse(common::Env& env, qziin& in, std::string_view text, bool newInput, std::unique_ptr<qzipt>& out);
int qziinexecute(common::Env& env, qziin& in, qzipt& pt);
// Runs the lines of a command file found along the search path (name as
// given, or with .hvd or .hvs): the result of the last line. Errors of each
// line are printed and cleared, so a failing line does not stop the file.
int qziinfinterpret(common::Env& env, qziin& in, std::string_view fileName);
// The next line of the innermost command file being read that has lines
// left (a file that ends gives way to the one that runs it); none when no
// command file is being read or all have ended.
std::optional<std::string> qziinfnext(qziin& in);
// Gives back the line qziinfnext returned last: the file reads it next (a
// question's answer that turned out to be a statement).
void qziinfunread(qziin& in, std::string line);

// Shows a ready text (it carries its own line ends) through the session's
// message output, then copies it to the log. Nothing happens while quiet.
common::MsgCode qziinmessage(common::Env& env, qziin& in, std::string_view text);
// Writes a text to the log only, when logging is on and a log is open.
common::MsgCode qziinlog(common::Env& env, qziin& in, std::string_view text);
// Prints the class-s text of `code` formatted with the arguments, as one
// line (a line cut at 127 bytes is followed by the text qziin/2).
common::MsgCode qziinprintf(common::Env& env, qziin& in, common::MsgCode code,
                            std::span<const std::string_view> texts = {}, std::span<const std::int32_t> ints = {});
// The unit and line of the innermost frame (-2) or of the debug scope's
// frame (-1); qziin 3 while nothing runs.
common::MsgCode qziinframe(common::Env& env, qziin& in, int which, qzppu*& unit, std::int32_t& line);
// Shows a line of a unit (or all of it for line -1).
common::MsgCode qziinlist(common::Env& env, qziin& in, qzppu& unit, std::int32_t line);
// The place a source pane shows (the current-pane callback), or without
// one the place last printed by the default current-line callback (line 0
// when the whole unit was printed); unit none when there is none.
common::MsgCode qziinpane(common::Env& env, qziin& in, qzppu*& unit, std::int32_t& line, std::int32_t& column);
// A typed line as it may be echoed or kept: masked (qziinmask) with what the
// statement's earlier lines left open when it continues one.
std::string qziinmasktyped(qziin& in, std::string_view line, bool continues);
// Adds a typed line to the recall history (its password hidden, see
// qziinmasktyped), dropping the oldest lines beyond the limit; an empty line
// is not kept. Returns the line as kept.
std::string qziinaddhistory(qziin& in, std::string_view line, bool continues = false);
// Sets the history limit and drops the oldest lines beyond it.
void qziinsethistorylimit(qziin& in, std::size_t limit);
// Remembers a unit and line as the place last shown (unit none forgets).
void qziinremember(qziin& in, qzppu* unit, std::int32_t line);
// The stop entry: decides at a stop of a run and reports it.
common::MsgCode qziinstophook(common::Env& env, qziin& in, qzpxc& xc);

// The prompt: text qzuiw 1 ("Halvec> "), or while runs are suspended text
// qzuiw 2 filled with their number; at most 60 bytes.
std::string qziinprompt(common::Env& env, qzpcx& cx);
// The continuation prompt for a prompt: as wide (at most 60), blanks with
// "+>" before the last one.
std::string qziincontinuation(std::string_view prompt);

// The interpreter of a session (null without one).
qziin* qziinof(qzpcx& cx);

inline constexpr common::MsgCode kQziinNoSession = common::msgcode("qziin", 1);
inline constexpr common::MsgCode kQziinNoFile = common::msgcode("qziin", 2);
inline constexpr common::MsgCode kQziinNoRun = common::msgcode("qziin", 3);
inline constexpr common::MsgCode kQziinCannotContinue = common::msgcode("qziin", 4);
inline constexpr common::MsgCode kQziinUnknown = common::msgcode("qziin", 5);
inline constexpr common::MsgCode kQziinNamedOnly = common::msgcode("qziin", 10);
inline constexpr common::MsgCode kQziinNoText = common::msgcode("qziin", 6);
inline constexpr common::MsgCode kQziinNotBuilt = common::msgcode("qziin", 7);
inline constexpr common::MsgCode kQziinLineTooLong = common::msgcode("qziin", 8);

// Lines of command files are at most this long; a longer one is refused
// whole, never split.
inline constexpr std::size_t kQziinFileLineMax = 4096;

}  // namespace qz
