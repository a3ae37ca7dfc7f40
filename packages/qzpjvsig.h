// JNI signatures as the Java bridge reads them before Java runs: the types
// of a method's parameters and result and of a field, and whether the values
// Halvec code hands over fit them. A value of the wrong kind given to the VM
// is read as another type's bits (an int as an object reference), so every
// call, field access and array element is checked here first, the same way
// in process and over the controller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/qzpjv.h"

namespace qz {

// One type of a signature: its kind (kJBoolean .. kJDouble, kJVoid;
// kJString for java.lang.String, kJObject for any other class or array)
// and its descriptor ("I", "Ljava/lang/Object;", "[I").
struct qzpjvsigtype {
  std::uint8_t kind = kJVoid;
  std::string descriptor;
  bool reference() const { return kind == kJObject || kind == kJString; }
};

struct qzpjvmethodsig {
  std::vector<qzpjvsigtype> params;
  qzpjvsigtype result;
};

// "(...)R"; nullopt for a text that is no method signature (the VM's own
// lookup then reports it).
std::optional<qzpjvmethodsig> qzpjvparsemethod(std::string_view sig);
// One field descriptor; nullopt for anything else.
std::optional<qzpjvsigtype> qzpjvparsefield(std::string_view sig);

// The Java name of a descriptor or kind, for messages ("int",
// "java.lang.String", "int[]").
std::string qzpjvtypename(std::string_view descriptor);
std::string qzpjvkindname(std::uint8_t kind);

// Throws qzpjvfail unless the list fits the parameters: the list made for
// as many values as the method takes (no list only for a method without
// any), each value of its parameter's kind (an object or a text for a
// reference; the VM side checks the classes). Unfilled slots pass as zero
// or null. Positions are counted from 1 + `offset`.
void qzpjvcheckargs(const qzpjvmethodsig& sig, const qzpjvarglist* args, int offset);
// Throws unless CALL_<type>_METHOD (or a field read of `type`) may read
// what the method returns: the same primitive, any reference for an object,
// a class for a String (its instance is checked when the result arrives);
// a void call takes any result and drops it.
void qzpjvcheckresult(const qzpjvsigtype& result, std::uint8_t type, bool field);
// Throws unless a value of kind `type` may be stored in a field of this type.
void qzpjvcheckfieldvalue(const qzpjvsigtype& field, std::uint8_t type, int position);

// The whole check of a call by names: parses `sig` and checks the list and
// the result; nullopt (nothing checked) when `sig` is no signature.
std::optional<qzpjvmethodsig> qzpjvcheckcall(std::string_view sig, std::uint8_t type, const qzpjvarglist* args,
                                             int offset);

}  // namespace qz
