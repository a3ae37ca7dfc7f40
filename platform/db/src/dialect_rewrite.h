// The rewriting steps of the dialect over a statement's tokens.
#pragma once

#include <optional>

#include "connection.h"
#include "declared_type.h"
#include "db/dialect.h"
#include "sql_text.h"

namespace db::detail {

// The DDL event of a statement whose first word is its verb (CREATE, DROP,
// else an alteration).
DdlEvent ddlEvent(const SqlTokens& t, std::string kind, std::string owner, std::string name);

// The name a bind token (":name", ":\"Name\"", ":1") is bound by.
std::string bindName(std::string_view written);

// Headings for the select list's expressions, from their text as written.
Status addHeadings(SqlTokens& t);
// Select items of every query level labelled with a reserved word (after
// AS, or bare for the words standard SQL takes so): the label made a name.
Status quoteReservedLabels(SqlTokens& t);

// HAVING without GROUP BY makes the query's rows one group.
Status rewriteLoneHaving(SqlTokens& t);

// Standard forms the storage lacks: TRIM(LEADING|TRAILING|BOTH c FROM s),
// EXTRACT(YEAR|MONTH|DAY FROM d), DATE 'YYYY-MM-DD', a parenthesised query
// as an operand of a set operator.
Status rewriteStandardForms(SqlTokens& t);

// Table names in FROM, JOIN, INTO, UPDATE, DELETE, CREATE, DROP, ALTER,
// REFERENCES and ON (of an index) resolved to stored names; a table read
// under its own name gets that name as alias, so NAME.COLUMN still works.
Status resolveTableNames(Connection& c, SqlTokens& t);

// Token-local forms: binds to numbered placeholders, '' to NULL, USER,
// SYSDATE, sequences' NEXTVAL and CURRVAL, UNIQUE, MINUS, the dialect's
// functions, unquoted names folded to upper case.
Status rewriteTokens(Connection& c, SqlTokens& t, Translation& out);

// Dates meeting text: a DATE operand of || as its text in the session's
// format, a text compared with a DATE expression read as a date
// (dialect_dates.cpp). Runs on the tokens as written, tables resolved.
Status rewriteDateText(Connection& c, SqlTokens& t);

// a || b as HV_CONCAT(a, b): NULL (and so '') joins as the empty text.
Status rewriteConcat(SqlTokens& t);
// The first token of the primary (a name, literal, bind, call or
// parenthesised group) that ends just before `end`.
std::optional<std::size_t> primaryBefore(const SqlTokens& t, std::size_t end);
// The index just past the primary that starts at `from`.
std::optional<std::size_t> primaryAfter(const SqlTokens& t, std::size_t from);

// Sort keys without NULLS FIRST/LAST get the dialect's: NULL last
// ascending, first descending.
Status rewriteNullOrder(SqlTokens& t);

// A subquery used as a value raises the single-row error for a second row.
Status rewriteScalarSubqueries(SqlTokens& t);

// The start of the alias ending the select item [a, end) (AS name, or a
// name after an operand), or `end` when it has none.
std::size_t aliasStart(const SqlTokens& t, std::size_t a, std::size_t end);

// The subquery opening at `open` assigned to a row of columns: each column
// takes HV_ONE_ROW of the query's item of its place, through conv[k] (a
// converter and its second argument, none when empty). Returns the index
// of the closing parenthesis.
std::size_t aggregateRow(SqlTokens& t, std::size_t open,
                         const std::vector<std::pair<std::string, std::string>>& conv);

// x op ANY|SOME|ALL (subquery) with the comparison's three-valued result.
Status rewriteQuantified(SqlTokens& t);

// Constraints of the column list whose '(' is at open: a CHECK written
// without a name gets a system-made one (SYS_C and seven digits, above the
// highest the database holds); PRIMARY KEY columns are made NOT NULL.
void nameUnnamedChecks(Connection& c, SqlTokens& t, std::size_t open);
void keyColumnsNotNull(SqlTokens& t, std::size_t open);

// ROWNUM (a WHERE limit or a row number) and the outer-join mark (+).
Status rewriteRownum(SqlTokens& t);
Status rewriteOuterJoins(Connection& c, SqlTokens& t);

// =, <>, !=, ^=, ~=, <, <=, > or >=.
bool isComparison(common::Tok t);

// A column of a stored table: its name in upper case and declared type.
struct Column {
  std::string name;
  DeclaredType type;
};
std::vector<Column> tableColumns(Connection& c, const std::string& stored);
// Wraps the tokens [a, b) as FN(tokens, arg), or FN(tokens) with no arg;
// returns the index just past the call.
std::size_t wrap(SqlTokens& t, std::size_t a, std::size_t b, const std::string& fn, const std::string& arg);

// ROWID: a text literal compared with it read as CHARTOROWID reads it, and
// ROWID through a view refused (dialect_rowid.cpp). After table names are resolved.
Status rewriteRowids(Connection& c, SqlTokens& t);

// Text compared with a RAW column is read as hexadecimal, with a NUMBER
// column as a number, as it is when assigned: raw_col = 'C102',
// '20' < num_col, num_col IN ('10', :b), CASE num_col WHEN '20' THEN ...
Status rewriteTypedComparisons(Connection& c, SqlTokens& t);

// Values of INSERT ... VALUES and UPDATE ... SET for NUMBER(p,s) columns
// (rounded, canonical) and CHAR(n) columns (padded).
Status rewriteAssignments(Connection& c, SqlTokens& t);
// The rows of INSERT ... SELECT through the same conversions; the last
// rewrite, as it wraps the user's query in one of ours.
Status rewriteInsertQuery(Connection& c, SqlTokens& t);

// NUMBER values in the one byte form: literals, CAST, and the storage's
// counting functions (dialect_numbers.cpp). `tableDdl` keeps column sizes.
Status rewriteNumbers(SqlTokens& t, bool tableDdl);

// Column types of CREATE TABLE in the storage's terms (dialect.h); a column of a
// user type names a type the session user may use.
Status rewriteColumnTypes(Connection& c, SqlTokens& t);
// ALTER TABLE ... ADD (column type): one column, its type as in CREATE TABLE.
Status rewriteAddColumn(Connection& c, SqlTokens& t);
// The check every RAW and LONG RAW column carries: NULL or a RAW in its
// marked form (raw_form.h).
std::string rawCheck(std::string_view column);

}  // namespace db::detail
