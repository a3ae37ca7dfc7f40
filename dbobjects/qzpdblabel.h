// The label of each kind of record the model holds, as the navigator and
// hvdbtree show it: one line, no trailing blank. Labels read what they
// show from the record as it stands; only the labels that name an object
// type or a stored unit (columns, attributes, object types) read the
// owner's type or unit list first when it was not read yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbobjects/qzpow.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

std::string qzpdblabel(const qzpow& owner);
std::string qzpdblabel(const qzpmsg& message);

// The word a stored unit's kind is shown with: "Procedure", "Function",
// "Package Spec", "Type Body", "Java Class", ...
std::string qzpsokindword(common::Env& env, qzpcx& cx, std::uint32_t kind);
// "NAME (Kind)", a star after the name of a unit that is not valid:
// "PAY* (Package Body)".
std::string qzpsolabel(common::Env& env, qzpcx& cx, const qzpso& unit);
// A Java class: its modifier words, its short name, "*" when not valid and
// the kind word in parentheses: "public final Greeter (Java Class)".
std::string qzpdbjclasslabel(common::Env& env, qzpcx& cx, const qzpso& javaClass);

// A table or view of `owner`: its name; an object table or view adds its
// type, "PLACES (POINT)", owner-qualified when the type is another
// schema's: "PLACES (HR.POINT)".
std::string qzptalabel(const qzpta& table, std::string_view owner);

// What an object type is to a column or attribute of its type.
enum : int {
  kQzpcoClassObject = 1, kQzpcoClassRef = 2, kQzpcoClassVarray = 4, kQzpcoClassTable = 8, kQzpcoClassNone = 0x10,
};
// The type class of a datatype of `owner`'s schema: none when it names no
// known object type; object, or a reference to one when the datatype has a
// modifier; VARRAY; nested table; 0 for any other kind.
int qzpcotypeclass(common::Env& env, qzpow& owner, const qzptd& type);
// The object type to show under such a datatype: the type itself when it
// is an object type, a collection's element type when that is one, else
// none.
qzpso* qzpcodisplaytype(common::Env& env, qzpow& owner, const qzptd& type);

// "NAME (TYPE)", with the collection's label for a VARRAY or nested table
// type: "STOPS (NUMS: VARRAY(10) of NUMBER(8))". The type's owner shows
// when it is not `owner`.
std::string qzpcolabel(common::Env& env, qzpow& owner, const qzpcol& column);

// "NAME* (Timing Events)": the star for a trigger that is not enabled, the
// name owner-qualified when the trigger is not the table owner's.
std::string qzptrlabel(common::Env& env, qzpow& tableOwner, const qzptr& trigger);

// An object type of `owner`: "POINT (Object Type & Body)" with a star
// after an incomplete specification or an invalid body, "NUMS (VARRAY(10)
// of NUMBER(8))", "PTS* (Table of HR.POINT)" for an incomplete one; a type
// the wizard is making, "NAME (Type)". `withoutName` leaves out the name,
// the star and the outer parentheses: "VARRAY(10) of NUMBER(8)".
std::string qzptylabel(common::Env& env, qzpow& owner, const qzpso& type, bool withoutName = false);

// An attribute of a type of `owner`: "ID (NUMBER(10))", with the
// collection's label as for a column; `declaration` gives the form the
// type's specification lists: "ID NUMBER(10)".
std::string qzpatlabel(common::Env& env, qzpow& owner, const qzpat& attribute, bool declaration = false);

// A method: "NAME (Kind)", the kind one of Procedure, Function, Map
// Function, Order Function.
std::string qzptmlabel(const qzptm& method);
// Its declaration as the type lists it, sizes kept: "MEMBER PROCEDURE
// P(A IN NUMBER DEFAULT 0, B OUT VARCHAR2(10))", "MAP MEMBER FUNCTION F
// RETURN NUMBER". Only an IN parameter shows its default.
// The words a method's declaration begins with, by its kind (with the
// space after them).
std::string_view qzptmheadword(int kind);
std::string qzptmdecltext(const qzptm& method);
std::string qzptptext(const qzptp& parameter);

// "modifiers type name".
std::string qzpdblabel(const qzjrf& field);
// "modifiers return-type name(parameters) throws exceptions".
std::string qzpdblabel(const qzjrm& method);

}  // namespace qz
