// Command descriptors, keywords and the parse tree. A dot command is a
// descriptor: its word, its keywords in declaration order (each with the
// parser of its value), its usage and help texts and the functions that
// parse and execute it. The default parse reads keywords in any order, each
// shortened to any prefix of its word (the first declared wins), followed
// by what its value parser reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "interp/qzipr.h"
#include "interp/qzisn.h"

namespace common { class Env; }

namespace qz {

class qziin;
class qzpcx;
class qzppu;
struct qzipt;
struct qzicd;

// Value parsers of keywords.
// Code is Halvec text that must begin on the keyword's line (a trigger's
// code): a keyword with nothing after it is refused, so that the lines
// after it are not taken as code.
enum class qzikpkind : std::uint8_t { None, Flag, Integer, Integers, SlashNames, DotNames, Halvec, Code };

struct qzikw {
  int id = 0;  // qzikw/N: its class-s text is the word
  qzikpkind parser = qzikpkind::None;
  std::string word;  // fetched on first use
};

// One keyword as parsed, with its values.
struct qzikp {
  int id = 0;
  std::string word;
  std::vector<std::int32_t> ints;
  std::vector<qzisn> names;
  std::optional<std::string> text;
};

// The parse tree: the command and its keywords in the order typed.
struct qzipt {
  qzicd* cmd = nullptr;
  std::vector<qzikp> keywords;
};

// Parse: 0 parsed, 1 failed, 2 incomplete. Execute: 0, 1, or 3 (quit).
using qzicdparsefn = std::function<int(common::Env&, qzicd&, qziin&, qziprscan&, std::unique_ptr<qzipt>&)>;
using qzicdexecfn = std::function<int(common::Env&, qzicd&, qziin&, qzipt&)>;

struct qzicd {
  std::string module;              // qzcbr ...
  common::MsgCode nameCode = 0;    // word (class s) and usage (class h)
  common::MsgCode helpCode = 0;    // help (class h)
  std::string word;                // lower case, fetched on first use
  bool exact = false;
  std::vector<qzikw> keywords;
  qzicdparsefn parse;              // default: the keyword parse
  qzicdexecfn execute;
  std::string abbrev;              // minimum abbreviation, lower case
};

// The command word (lower case), fetched from the resources on first use;
// empty with the error pushed when it cannot be read.
const std::string& qzicdword(common::Env& env, qzpcx& cx, qzicd& cmd);
const std::string& qzikwword(common::Env& env, qzpcx& cx, qzikw& kw);
// The keyword of the command whose word begins with the typed text, first
// declared first; null when none.
qzikw* qziktfind(common::Env& env, qzpcx& cx, qzicd& cmd, std::string_view typed);
// The default parse: dot, command word, keywords with their values.
int qzicddparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, std::unique_ptr<qzipt>& out);
// The keyword part alone.
int qzicdkwdsparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, qzipt& pt);

// Takes the first parsed keyword with that id out of the list (or only
// finds it when `remove` is false); none when absent.
std::optional<qzikp> qzikpfnd(std::vector<qzikp>& list, int id, bool remove = true);
bool qzikphas(const std::vector<qzikp>& list, int id);
// Fails (qzikp 2, with the words joined) when keywords are left over.
common::MsgCode qzikpextra(common::Env& env, qzpcx& cx, const std::vector<qzikp>& list);
// SPEC, BODY, ALL: which parts are meant (both when none is given).
void qzikpspecbody(std::vector<qzikp>& list, bool& spec, bool& body, bool remove = true);
// The unit-kind keyword among PROGRAM, PACKAGE, SUBPROGRAM, PROCEDURE,
// FUNCTION, TEXT (singular) or their plurals.
std::optional<qzikp> qzikpprogunitfnd(std::vector<qzikp>& list, bool remove = true, bool plural = false);
// ACTION, BREAKPOINT, TRIGGER (or the plurals).
std::optional<qzikp> qzikpactionfnd(std::vector<qzikp>& list, bool remove = true, bool plural = false);
// The kind mask of a unit-kind keyword; qzikp 1 when it stays 0.
common::MsgCode qzikpputype(common::Env& env, const qzikp& kw, bool spec, bool body, std::uint32_t& kinds);
// A program unit and line for BREAK, TRIGGER, LIST and STEP: from a unit
// keyword and LINE, an action keyword, HERE or SCOPE. Flags: 1 body only; 4
// TRIGGER is not a location keyword. A missing line is -1.
enum : int { kQzikpBodyOnly = 1, kQzikpNoTrigger = 4 };
common::MsgCode qzikpsrclocation(common::Env& env, qziin& in, std::vector<qzikp>& list, qzppu*& unit,
                                 std::int32_t& line, int flags = 0);

// Keyword ids used by the commands.
namespace kw {
enum : int {
  Action = 1, Actions = 2, After = 3, All = 4, Before = 5, Bind = 6, Body = 7, Breakpoint = 8,
  Breakpoints = 9, Char = 10, Default = 12, Date = 13, Directory = 14, Database = 15, Echo = 16,
  Filename = 17, Function = 18, Functions = 19, Length = 20, Libraries = 21, Lib = 22, Line = 23,
  Local = 24, Locals = 25, Number = 26, Package = 28, Packages = 29, Parameter = 30, Parameters = 31,
  Close = 32, Path = 33, Precision = 34, Procedure = 35, Procedures = 36, Program = 37, Programs = 38,
  Scale = 41, Text = 42, Cursor = 43, Spec = 44, Stack = 45, Subprogram = 46, Subprograms = 47, To = 48,
  Trigger = 49, Log = 50, Variable = 51, Variables = 52, Scope = 53, Here = 54, Up = 55, Down = 56,
  Frame = 57, Count = 58, Outermost = 59, Innermost = 60, On = 61, Off = 62, Debug = 63, Always = 64,
  Source = 65, Triggers = 66, Level = 67, Into = 68, Over = 69, Out = 70, Quiet = 71, Append = 72,
  File = 73, User = 75, Noconfirm = 76, Java = 77, Command = 83, Full = 84, Query = 88, Statement = 89,
  Builtin = 78, Version = 81, Stored = 90, Detail = 113, Size = 108, Namespace = 93, Reverse = 95, As = 97, Table = 100, View = 102, Owner = 103, Halvec = 121, Sources = 122, Classes = 120, Exception = 124,
};
}

inline constexpr common::MsgCode kQzicdNoParse = common::msgcode("qzicd", 1);
inline constexpr common::MsgCode kQzicdNoExecute = common::msgcode("qzicd", 2);
inline constexpr common::MsgCode kQzicdUnknownKeyword = common::msgcode("qzicd", 3);
inline constexpr common::MsgCode kQzikwNoParser = common::msgcode("qzikw", 2);
inline constexpr common::MsgCode kQzikpNoKind = common::msgcode("qzikp", 1);
inline constexpr common::MsgCode kQzikpLeftOver = common::msgcode("qzikp", 2);
inline constexpr common::MsgCode kQzikpNoUnit = common::msgcode("qzikp", 5);
inline constexpr common::MsgCode kQzikpNoAction = common::msgcode("qzikp", 6);
inline constexpr common::MsgCode kQzikpNoShownUnit = common::msgcode("qzikp", 8);
inline constexpr common::MsgCode kQzikpTriggerNoUnit = common::msgcode("qzikp", 10);
inline constexpr common::MsgCode kQzikpNoName = common::msgcode("qzikp", 13);
inline constexpr common::MsgCode kQzikpBuiltin = common::msgcode("qzikp", 17);
inline constexpr common::MsgCode kQzikpNoCode = common::msgcode("qzikp", 18);
inline constexpr common::MsgCode kQzikpNotCode = common::msgcode("qzikp", 20);
inline constexpr common::MsgCode kQzikpTrigger = common::msgcode("qzikp", 19);

}  // namespace qz
