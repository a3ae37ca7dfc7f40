// The in-process side of the Java bridge: the process's VM through JNI.
// Objects and classes that Halvec code holds are global references kept in
// a table of this session and handed out as ids (slot and generation), so
// a deleted or made-up id is refused, never dereferenced. Each native call
// runs in a local frame of its own, so no local reference outlives it.
#pragma once

#include <memory>

#include "packages/qzpjvlink.h"

namespace qz {

// Starts (or joins) the VM and attaches the thread; null with `error` set
// when the VM is not available.
std::unique_ptr<qzpjvlink> sqzjvCreateJavaVM(qzpjv& jv, std::string& error);

}  // namespace qz
