// The host interface: operations on a host connection that a host program
// or a sibling tool supplies, with the system's error reporting.
#pragma once

#include <cstdint>
#include <string>

#include "common/msgcode.h"

namespace common { class Env; }
namespace db { struct Status; }

namespace qz {

class qzpcx;
struct qzpochost;

// The packed server version of the host; 0 when it is not connected.
std::uint32_t qzpupver(qzpochost* host);
// Compares like qzpocvcompare, except that a version of 0 is compared like
// any other value.
int qzpupvcompare(common::Env& env, qzpochost* host, std::uint32_t a, std::uint32_t b, int mode);
common::MsgCode qzpupsigmode(common::Env& env, qzpcx& cx, qzpochost* host);
// The database user name and the name of the object the last DDL statement
// made, from whichever layer the session's connection came through: the
// call interface (qzpocorauser, qzpoclastddlname) or the host connection.
// On the host a name is at most 30 bytes; the user name is asked on the
// second (debug) host when one is connected. A failure pushes qzpup 6
// after the reason.
common::MsgCode qzpuporauser(common::Env& env, qzpcx& cx, std::string& user);
common::MsgCode qzpuplastddlname(common::Env& env, qzpcx& cx, std::string& name);
// Pushes what a host reported for a failed call: qzpup 2 without a
// connected host, qzpup 1 with the text, qzpup 3 when it gave none.
void qzpupierpush(common::Env& env, const qzpochost* host, const db::Status& status);

inline constexpr common::MsgCode kQzpupNoHost = common::msgcode("qzpup", 2);
inline constexpr common::MsgCode kQzpupFailed = common::msgcode("qzpup", 1);
inline constexpr common::MsgCode kQzpupNoText = common::msgcode("qzpup", 3);
inline constexpr common::MsgCode kQzpupQueryFailed = common::msgcode("qzpup", 6);

}  // namespace qz
