// The natives through which the debugger front end inspects and steers the
// program, as C++ entry points (the JNI side, qzbnmjni.cpp, converts the
// arguments and turns a result into a byte array or a NativeException).
//
// Every native takes the session-context handle first: 0 does nothing
// (null reply); any other number must be a live session handle. Apart from
// nPause and nAbort (any thread, never throwing), a native runs only on the
// thread that waits in the front end's suspended or processPackets call;
// elsewhere it throws and touches nothing. Record handles are checked
// against the session's registry (qzbhd.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct qzbnmresult {
  bool thrown = false;
  std::optional<std::string> message;             // the exception's message
  std::optional<std::vector<std::uint8_t>> bytes;  // the reply; none: null
};

using qzbnmtext = std::optional<std::string_view>;

qzbnmresult qzbnmabort(std::int64_t cx);
qzbnmresult qzbnmgetFormObjects(std::int64_t cx, std::int32_t kind, std::int64_t parent);
qzbnmresult qzbnmgetFrameValues(std::int64_t cx, std::int32_t kind, std::int32_t frame);
qzbnmresult qzbnmgetPackages(std::int64_t cx, std::int8_t flags);
qzbnmresult qzbnmgetPackageValues(std::int64_t cx, std::int64_t package);
qzbnmresult qzbnmgetTableValues(std::int64_t cx, std::int64_t value, std::int32_t first, std::int32_t count);
qzbnmresult qzbnmgetStack(std::int64_t cx);
qzbnmresult qzbnmgetWatchValue(std::int64_t cx, std::int32_t frame, qzbnmtext expression);
qzbnmresult qzbnmmanageBreakException(std::int64_t cx, std::int32_t action, std::int32_t number);
qzbnmresult qzbnmmanageBreakLine(std::int64_t cx, std::int32_t action, qzbnmtext unit, std::int32_t unitType,
                                 qzbnmtext file, qzbnmtext owner, qzbnmtext library, std::int32_t kind,
                                 std::int32_t line);
qzbnmresult qzbnmpause(std::int64_t cx);
// The server listens again after its front end left (any thread): the
// host's address callback hands out the new address and token.
void qzbnmlistening(std::int64_t cx, std::string_view host, std::int32_t port, std::string_view token);
qzbnmresult qzbnmsetFormValue(std::int64_t cx, std::int64_t object, qzbnmtext value);
qzbnmresult qzbnmsetFrameValue(std::int64_t cx, std::int32_t frame, qzbnmtext assignment);
qzbnmresult qzbnmsetPackageValue(std::int64_t cx, std::int64_t package, qzbnmtext assignment);
qzbnmresult qzbnmsetStepAction(std::int64_t cx, std::int32_t kind);
qzbnmresult qzbnmsetStepToAction(std::int64_t cx, qzbnmtext unit, std::int32_t unitType, qzbnmtext file,
                                 qzbnmtext owner, qzbnmtext library, std::int32_t kind, std::int32_t line);
qzbnmresult qzbnmsetWatchValue(std::int64_t cx, std::int32_t frame, qzbnmtext expression, qzbnmtext assignment);
qzbnmresult qzbnmgetAlteredBpInfo(std::int64_t cx);
// The whole source (UTF-8) of the unit a location names, for a front end in
// another process that does not hold the unit; thrown when none is found.
qzbnmresult qzbnmgetUnitSource(std::int64_t cx, qzbnmtext unit, std::int32_t unitType, qzbnmtext file,
                               qzbnmtext owner, qzbnmtext library, std::int32_t kind);

// Front-end actions.
enum : int {
  kQzbnmCreate = 1, kQzbnmDelete = 2, kQzbnmEnable = 3, kQzbnmDisable = 4,
  kQzbnmCreateException = 5, kQzbnmDeleteException = 6,
};

}  // namespace qz
