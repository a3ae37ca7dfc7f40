// The label of each kind of record the model holds, as the navigator and
// hvdbtree show it: one line, no trailing blank.
#pragma once

#include <string>
#include <string_view>

#include "dbobjects/qzpow.h"

namespace qz {

std::string qzpdblabel(const qzpow& owner);
// "NAME KIND WORD", then "INVALID" for an invalid unit.
std::string qzpdblabel(const qzpso& unit);
std::string qzpdblabel(const qzpmsg& message);
// A table or view, "OF OWNER.TYPE" for an object table or view.
std::string qzpdblabel(const qzpta& table);
// The column's datatype names its owner when it differs from `schema`.
std::string qzpdblabel(const qzpcol& column, std::string_view schema);
// "NAME TIMING EVENTS", then "DISABLED" for a disabled trigger.
std::string qzpdblabel(const qzptr& trigger);
// An object type: "NAME OBJECT", "NAME VARRAY(n) OF TYPE", "NAME TABLE OF TYPE".
std::string qzpdbtypelabel(const qzpso& type, std::string_view schema);
std::string qzpdblabel(const qzpat& attribute, std::string_view schema);
std::string qzpdblabel(const qzptm& method);
// A Java class: its modifier words, its short name, "*" when invalid and
// the kind word in parentheses: "public final Greeter (JAVA CLASS)".
std::string qzpdbjclasslabel(const qzpso& javaClass);
// "modifiers type name".
std::string qzpdblabel(const qzjrf& field);
// "modifiers return-type name(parameters) throws exceptions".
std::string qzpdblabel(const qzjrm& method);

}  // namespace qz
