// The server dialect: statements as the library and Halvec programs send them,
// translated into the storage's SQL. Translation works on the tokens of the
// language's scanner, never on pasted values: literals stay literals, binds
// stay binds, and names are resolved and quoted by rule.
//
// Names: unquoted names fold to upper case, quoted ones keep their case. A
// table name without owner is the session user's object, else a private then
// a public synonym, else a dictionary view or DUAL; OWNER.NAME is stored as
// "OWNER.NAME" (data_dir.h).
//
// Values: every NUMBER, in tables and in expressions, is the blob of its
// byte form (core::NumberBytes), which orders byte for byte as the values
// do; so comparisons, ORDER BY, GROUP BY, DISTINCT, set operations, MIN/MAX
// and indexes are exact with the storage's own blob comparison. Number
// literals become blob literals, arithmetic and the functions give blobs,
// counts are wrapped to give them, and binds of numbers are bound as blobs.
// INSERT ... VALUES and UPDATE ... SET store values rounded to the column's
// scale; checks refuse values beyond the precision and anything that is not
// a NUMBER blob. Reads give core::Number. DATE columns hold the sortable text
// "YYYY-MM-DD HH24:MI:SS" (checked). CHAR(n) values are blank-padded and
// compare without trailing blanks. An empty text is NULL.
//
// ALTER TABLE name ADD (column type ...) (or without the parentheses) adds
// one column, its type and checks as in CREATE TABLE.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/ddl_event.h"
#include "db/status.h"

namespace db {

namespace detail { class Connection; }

struct Translation {
  enum class Kind { Sql, Commit, Rollback, Savepoint, RollbackTo, Command, Block };
  Kind kind = Kind::Sql;
  std::string sql;        // what SQLite compiles (Kind::Sql)
  std::string savepoint;  // the savepoint name (Kind::Savepoint, Kind::RollbackTo)
  bool forUpdate = false; // the query locks what it reads: take the write lock
  bool nowait = false;    // ... and fail at once when another session holds it
  bool writes = false;    // the statement advances a sequence: take the write lock
  // The name of each placeholder, in order: placeholder n is ?n in `sql`.
  // Unquoted names are upper case; ":1" gives "1".
  std::vector<std::string> binds;
  // The object a DDL statement creates, alters or drops ("NameFromLastDDL").
  std::string ddlObject;
  // The same object as published to the connection's DDL listeners once
  // the statement has committed (its owner, when empty, is the user's).
  DdlEvent ddl;
  // CREATE VIEW: the stored name of the view and its query as sent.
  std::string viewStored, viewText;
  // Kind::Command: the work, done at execute (users, privileges, sequences,
  // synonyms, session settings).
  std::function<Status(detail::Connection&)> command;
  // INSERT, UPDATE and DELETE: the stored name of the table written, the
  // event (1 insert, 2 update, 3 delete) and the columns an UPDATE sets, for
  // the table's triggers.
  std::string dmlTable;
  int dmlEvent = 0;
  std::vector<std::string> updateColumns;
  // DDL: the stored name of the object it creates, alters or drops, so the
  // units and triggers that depend on it follow.
  std::string ddlStored;
  // ALTER TABLE ... ADD of a column whose DEFAULT is an expression: the
  // storage adds it with no default (it takes none that is not constant on
  // a table with rows); then the rows there take the expression's value and
  // the column the expression as its default.
  std::string addedColumn, addedDefault;
  // A FOR UPDATE query of one table: the row address (the storage's ROWID)
  // is read as a last column, hidden from the select list.
  bool rowAddress = false;
  // A query: the external type of each computed select item, told from its
  // text (0 where it cannot be; the storage declares none for expressions).
  std::vector<int> itemTypes;
  // A query of set operators: per column, the declared type that holds
  // every branch's values, where the storage's (the first branch's) does
  // not; empty where it does.
  std::vector<std::string> itemDeclared;
  // Kind::Block: the block or CALL statement as sent, for the block runner
  // (db/units.h); its placeholders are in `binds`, each name once.
  std::string blockText;
  bool blockCall = false;
};

class Dialect {
 public:
  static Status translate(detail::Connection& conn, std::string_view text, Translation& out);
  // The same, without the hidden row address of FOR UPDATE queries (for a
  // query whose table has none, such as a view).
  static Status translatePlain(detail::Connection& conn, std::string_view text, Translation& out);
};

}  // namespace db
