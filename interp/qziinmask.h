// Passwords in typed text, hidden before a line is echoed, logged or kept in
// a history: the connect command's user/password words and the word after
// IDENTIFIED BY (CREATE USER, ALTER USER) and after a later REPLACE, quoted
// or not, in any case, comments between the words passed over, also when a
// statement typed over several lines puts it on a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// What a statement's earlier lines leave open for its next line. A fresh
// value starts a statement.
struct qziinmaskcarry {
  bool started = false;  // the statement's first word has been seen
  bool connect = false;  // a connect command: each user/password word is hidden
  int identified = 0;    // 1 after IDENTIFIED, 2 after IDENTIFIED BY
  char quote = 0;        // the quote of a password not closed yet
  bool byPassword = false;  // IDENTIFIED BY had its password: REPLACE takes another
  bool comment = false;     // a /* comment between those words not closed yet
};

// The text as it may be shown, echoed, logged or kept in a history, read as
// one statement (its line ends are blanks): each password is "********".
std::string qziinmask(std::string_view text);
// One line of a statement, masked with what its earlier lines left open;
// the carry is updated for the next line.
std::string qziinmask(std::string_view line, qziinmaskcarry& carry);

// One word of a connect command as it may be shown: user/******** and the
// database, the password hidden.
std::string qziinmaskword(std::string_view word);

}  // namespace qz
