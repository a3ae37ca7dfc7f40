// The direct form of a native row: a plain function a call site binds once
// and then calls with the arguments where they stand, without the generic
// per-call record (engine/native.h has DirectCall and NativeEntry).
#pragma once

namespace engine::native {

struct DirectCall;

// Answers 0, the number of the exception it raises, or kDecline having done
// nothing at all: the row's generic entry then serves the call (so cases
// the direct form leaves out keep the generic entry's checks and errors).
using DirectFn = int (*)(const void* context, DirectCall& call);
inline constexpr int kDecline = -1;

}  // namespace engine::native
