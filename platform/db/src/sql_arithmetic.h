// Exact arithmetic of the dialect's expressions (sql_arithmetic.cpp) and the
// rewriting that routes + - * /, unary minus, SUM and AVG through it.
#pragma once

#include "connection.h"
#include "sql_text.h"

namespace db::detail {

void registerArithmetic(Connection& c);
// HV_TERMS, HV_TERM_LISTS and HV_CHAIN: chains too long to nest (sql_chain.cpp).
void registerChains(Connection& c);

// a + b, a - b, a * b, a / b and -a become HV_ADD/HV_SUB/HV_MUL/HV_DIV/HV_NEG
// calls with the usual precedence; SUM( and AVG( become HV_SUM( and HV_AVG(.
Status rewriteArithmetic(SqlTokens& t);

}  // namespace db::detail
