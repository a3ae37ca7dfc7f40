// The dialect's functions, registered on each connection: HV_USER, HV_CURRENT_USER, HV_SYSDATE, HV_NVL, HV_DECODE, HV_SUBSTR, HV_INSTR,
// HV_LENGTH, HV_TO_CHAR, HV_TO_NUMBER, HV_TO_DATE, HV_NEXTVAL, HV_CURRVAL,
// HV_NUMBER_OK and HV_DATE_OK (the checks of NUMBER(p,s) and DATE columns),
// HV_NUMBER_VALUE, HV_CHAR_VALUE and HV_DATE_VALUE (values assigned to
// NUMBER, CHAR and DATE columns, and text compared with a date), HV_CONCAT, "NameFromLastDDL", the arithmetic
// (sql_arithmetic.h) and the functions of STANDARD (sql_standard.cpp).
#pragma once

#include <string>
#include <string_view>

#include "connection.h"
#include "core/date.h"

namespace db::detail {

void registerSqlFunctions(Connection& c);
// HV_ONE_ROW, the aggregate of scalar subqueries (sql_single_row.cpp).
void registerSingleRow(Connection& c);

// DATE values as stored: "YYYY-MM-DD HH24:MI:SS".
std::string dateText(const core::Date& d);
bool parseDateText(std::string_view text, core::Date& out);
// Text read as a date the way text given to a DATE column is (the stored
// form, else the session's date format), in the stored form; text that is
// no date there is the date conversion error (1800-1899).
Status sessionDateValue(Connection& c, std::string_view text, std::string& out);

}  // namespace db::detail
