// Outcome of a database call: 0 for success, else a positive error number and its text.
#include "db/status.h"

#include <algorithm>

#include "db/external.h"

namespace db {

namespace {

// Turns error numbers into message text and fits messages into fixed-size buffers. A failing call
// builds its Status with fail, which looks the number up in wording and adds the caller's detail.
// Status::render then puts the number in front for display, while copyMessage cuts a text to a
// caller's char buffer. The functions share no state, and wording returns views of string
// literals, so its results stay valid for the whole run.
std::string_view wording(int number) {
  switch (number) {
    case err::kUniqueViolated: return "unique constraint violated";
    case err::kResourceBusy: return "resource busy: another session holds the lock";
    case err::kInvalidStatement: return "invalid SQL statement";
    case err::kInvalidIdentifier: return "invalid identifier";
    case err::kNameTaken: return "name is already used by an existing object";
    case err::kNoSuchObject: return "table or view does not exist";
    case err::kNotLoggedOn: return "not logged on";
    case err::kCancelled: return "user requested cancel of current operation";
    case err::kTransactionHeld:
      return "the open transaction belongs to a statement stopped in the debugger: COMMIT, ROLLBACK and DDL wait "
             "until it ends";
    case err::kLogonDenied: return "invalid user name or password; logon denied";
    case err::kNoCreateSession: return "user lacks CREATE SESSION privilege; logon denied";
    case err::kInsufficientPrivileges: return "insufficient privileges";
    case err::kSavepointUnknown: return "savepoint never established in this session";
    case err::kNoDataFound: return "no data found";
    case err::kUserExists: return "user name conflicts with another user";
    case err::kUserUnknown: return "user does not exist";
    case err::kBadName: return "name is not valid";
    case err::kBadPassword: return "password is not valid";
    case err::kBadConnectString: return "connect string is not valid";
    case err::kDatabaseUnavailable: return "database cannot be opened";
    case err::kBadLogonMode: return "logon mode is not valid";
    case err::kBindUnknown: return "bind variable does not exist";
    case err::kBadColumn: return "column position is not valid";
    case err::kStorage: return "storage failure";
    case err::kNotPrepared: return "statement has not been prepared";
    case err::kFetchOutOfSequence: return "fetch out of sequence";
    case err::kUserLoggedOn: return "cannot drop a user that is logged on";
    case err::kAlreadyConnected: return "already connected to a server";
    case err::kSetTransactionNotFirst: return "SET TRANSACTION must be first statement of transaction";
    case err::kReadOnlyTransaction:
      return "may not perform insert/delete/update operation inside a READ ONLY transaction";
    case err::kInvalidCursor: return "invalid cursor";
    case err::kNotAllBound: return "not all variables bound";
    case err::kFetchedNull: return "fetched column value is NULL";
    case err::kTruncated: return "fetched column value was truncated";
    case err::kExactFetchTooMany: return "exact fetch returns more than requested number of rows";
    case err::kIntegerOverflow: return "converting column overflows integer datatype";
    case err::kBadConversion: return "unimplemented or unreasonable conversion requested";
    case err::kInvalidHex: return "invalid hex number";
    case err::kInvalidNumber: return "invalid number";
    case err::kBadDate: return "a non-date value was found where a date was expected";
    case err::kArgumentCount: return "invalid number of arguments";
    case err::kNoSuchIndex: return "specified index does not exist";
    case err::kUnimplemented: return "unimplemented feature";
    // A number without a case still gets a text, so fail keeps the caller's number and loses no
    // more than the specific wording.
    default: return "database error";
  }
}

}  // namespace

// For example, number 955 with its text gives "ERROR 955: name is already used by an existing
// object". The number is not tested, so a success would be rendered as an error too.
std::string Status::render() const {
  return "ERROR " + std::to_string(number) + ": " + text;
}

std::size_t copyMessage(std::string_view text, std::span<char> buffer) {
  // Without this return, size() - 1 below would wrap around to a huge count, and there is no room
  // even for the terminator.
  if (buffer.empty()) return 0;
  std::size_t n = std::min(text.size(), buffer.size() - 1);
  // Never end inside a UTF-8 sequence.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // The loop above steps back while the first byte left out is a continuation byte. "aé" is three
  // bytes; with a buffer of 3, n starts at 2, text[2] is the second byte of "é", so n becomes 1
  // and just "a" is copied.
  std::copy_n(text.data(), n, buffer.data());
  buffer[n] = '\0';
  // The count leaves out the terminator; a result below text.size() tells the caller the message
  // was cut.
  return n;
}

Status fail(int number, std::string_view detail) {
  Status s;
  s.number = number;
  s.text = wording(number);
  // fail(err::kNoSuchObject, "HR.EMP") reads "table or view does not exist: HR.EMP"; without
  // detail the colon is left off as well.
  if (!detail.empty()) {
    s.text += ": ";
    s.text += detail;
  }
  return s;
}

}  // namespace db
