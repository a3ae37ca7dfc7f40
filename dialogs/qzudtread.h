// A datatype typed into a dialog's datatype box, read by the language's own
// parser as a declaration would name it: NUMBER(8,2), VARCHAR2(30), DATE,
// REF owner.type. Anything that is not one is refused with the reason.
#pragma once

#include <optional>
#include <string_view>

#include "common/msgcode.h"
#include "dbobjects/qzptd.h"

namespace dialogs {

// The typed text is no datatype.
inline constexpr common::MsgCode kDtNotAType = common::msgcode("qzudt", 1);
// A size given where the datatype takes none (a return or parameter type,
// or a datatype without sizes).
inline constexpr common::MsgCode kDtNoSizeHere = common::msgcode("qzudt", 2);
// A size outside what the datatype takes.
inline constexpr common::MsgCode kDtSizeRange = common::msgcode("qzudt", 3);

struct TypedDatatype {
  qz::qzptd type;
  bool sized = false;  // the text gave sizes (else the dialog's boxes give them)
};

// `sizes`: whether the place takes sizes (an attribute does; a method's
// return and parameters do not). Refused: none, with `why` set to the code.
std::optional<TypedDatatype> readTypedDatatype(std::string_view text, bool sizes, common::MsgCode& why);

}  // namespace dialogs
