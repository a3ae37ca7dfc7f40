// Command files and typed lines: finding a command file along the search
// path, refusing library files, reading a file found, the lines that carry
// no command (the connect word shown without its password is qziinmask.h's).
#pragma once

#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "interp/qziinmask.h"

namespace common { class Env; }

namespace qz {

class qziin;

// The command file for a name along the session's search path: a name
// without extension is tried with .hvd, then .hvs, then bare.
common::MsgCode qziinfresolve(common::Env& env, qziin& in, std::string_view fileName, std::string& found);
// A library (hvl) or executable library (hvx) is no command file: the
// refusal is pushed with the path.
common::MsgCode qziinfcheck(common::Env& env, std::string_view path, common::MsgCode refusal);
// Runs the lines of the file at a path already found: the result of the
// last line that carries a command.
int qziinfrun(common::Env& env, qziin& in, const std::string& path);

// Whether a line outside a statement, or the lines of one statement, are
// blank, comments only or a lone "/" (which follows a complete unit in SQL
// scripts): such text does nothing and leaves the result of the command
// before it standing.
bool qziinnostatus(std::string_view text);
// Whether a line begins with "/*": a comment that may go on over further
// lines, whose lines the caller keeps to test them with qziinnostatus.
bool qziinopenscomment(std::string_view line);
// A line holding only "/" (blanks around it allowed).
bool qziinslashline(std::string_view line);


inline constexpr common::MsgCode kQziinLibraryFile = common::msgcode("qziin", 9);
// A command file that ends inside a statement: the file and the line the
// statement began on.
inline constexpr common::MsgCode kQziinUnfinished = common::msgcode("qziin", 11);

}  // namespace qz
