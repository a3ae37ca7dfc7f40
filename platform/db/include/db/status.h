// Outcome of a database call: 0 for success, else a positive error number
// and its text. Numbers are the ones Halvec programs see as exceptions.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace db {

// Error numbers of the database layer.
namespace err {
inline constexpr int kUniqueViolated = 1;         // unique key violated
inline constexpr int kResourceBusy = 51;          // lock refused (NOWAIT) or timed out
inline constexpr int kInvalidStatement = 900;     // statement refused by the SQL layer
inline constexpr int kInvalidIdentifier = 904;    // a column name that names no column
inline constexpr int kNameTaken = 955;            // the name is already used by an object
inline constexpr int kNoSuchObject = 942;         // table or view does not exist
inline constexpr int kNotLoggedOn = 1012;         // no session
inline constexpr int kCancelled = 1013;           // the running statement was told to end
inline constexpr int kLogonDenied = 1017;         // unknown user or wrong password
inline constexpr int kNoCreateSession = 1045;     // a user without CREATE SESSION logs on
inline constexpr int kInsufficientPrivileges = 1031;
inline constexpr int kSavepointUnknown = 1086;    // savepoint never established
inline constexpr int kNoDataFound = 1403;         // also the end of a fetch
inline constexpr int kUserExists = 1920;
inline constexpr int kUserUnknown = 1918;
inline constexpr int kBadName = 1935;             // a name that cannot be an identifier
inline constexpr int kBadPassword = 1988;         // a password that cannot be used
inline constexpr int kBadConnectString = 12001;   // connect string not understood
inline constexpr int kDatabaseUnavailable = 12002;// database cannot be found or opened
inline constexpr int kBadLogonMode = 12003;
inline constexpr int kBindUnknown = 1006;         // bind variable does not exist
inline constexpr int kBadColumn = 1007;           // column position out of range
inline constexpr int kStorage = 1114;             // the storage layer failed (I/O, full, corrupt)
inline constexpr int kNotPrepared = 24333;        // statement used before prepare
inline constexpr int kFetchOutOfSequence = 1002;
inline constexpr int kUserLoggedOn = 1940;        // user to drop is logged on (reserved)
inline constexpr int kAlreadyConnected = 24309;   // a host or service context already has a session
inline constexpr int kSetTransactionNotFirst = 1453;  // SET TRANSACTION after the transaction began
inline constexpr int kReadOnlyTransaction = 1456;     // a write inside a READ ONLY transaction
inline constexpr int kCheckViolated = 2290;         // a CHECK constraint refused the row
inline constexpr int kParentKeyNotFound = 2291;     // a foreign key names no parent row
inline constexpr int kChildRecordFound = 2292;      // a parent row still has child rows
inline constexpr int kArgumentCount = 909;          // a function called with a count of arguments it does not take
inline constexpr int kNoSuchIndex = 1418;           // specified index does not exist
inline constexpr int kUnimplemented = 3001;         // a form of a statement the database does not do
inline constexpr int kTransactionHeld = 2089;       // COMMIT, ROLLBACK or DDL while a stopped statement owns the transaction
}  // namespace err

struct Status {
  int number = 0;
  std::string text;

  bool ok() const { return number == 0; }
  explicit operator bool() const { return number == 0; }
  // The rendering hvsql prints: "ERROR n: text".
  std::string render() const;
};

// Copies a message into a caller's buffer of fixed size, cut at a character
// boundary and always NUL-terminated; the bytes written without the NUL.
std::size_t copyMessage(std::string_view text, std::span<char> buffer);

// A status with the standard wording of the number, plus detail when given.
Status fail(int number, std::string_view detail = {});

}  // namespace db
