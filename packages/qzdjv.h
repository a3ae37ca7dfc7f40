// The native tables of QNT_JAVA (37 rows) and JNI (80 rows), each row in
// the order of the package body's INTERFACE pragmas, all working on one
// session's Java state.
#pragma once

#include <string_view>

#include "engine/native.h"
#include "packages/qzpjv.h"

namespace builtin { class PackageSession; }

namespace qz {

engine::native::NativeTable qzdjvtable(qzpjv& jv);
engine::native::NativeTable qzdjntable(qzpjv& jv);

// Gives every session's built-in packages a Java state of its own and the
// two tables (once per process). The controller named by
// qzdjvsetcontroller serves the sessions made afterwards; without one Java
// runs in this process.
void qzdjvregister();
// Registers the Java packages' images (QNT_JAVA 27 and 28, JNI 29 and 30)
// in a session whose host offers Java.
void qzdjvregisterimages(builtin::PackageSession& packages);
void qzdjvsetcontroller(std::string_view name);

}  // namespace qz
