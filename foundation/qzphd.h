// The database handle registry of a session: per database host, the
// observers that must learn when the connection they were read through goes
// away. Invalidating a host (a connection switch) or shutting the session
// down tells each observer once (event 1, the host as sender) and drops the
// host's registrations; when the host is the current one, the session also
// logs off.
#pragma once

#include <cstdint>

#include "common/msgcode.h"
#include "common/observers.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
struct qzpochost;

struct qzphdentry {
  qzpochost* host = nullptr;
  common::ObserverList observers;
};

inline constexpr std::uint32_t kQzphdInvalid = 1;

common::MsgCode qzphdaddobserver(common::Env& env, qzpcx& cx, qzpochost* host,
                                 std::uint32_t mask, common::ObserverFn callback, void* data,
                                 void* data2 = nullptr);
// Removes the registrations of the data; an unknown host answers 0.
common::MsgCode qzphdremobserver(common::Env& env, qzpcx& cx, qzpochost* host, const void* data);
common::MsgCode qzphdinvalidate(common::Env& env, qzpcx& cx, qzpochost* host);
common::MsgCode qzphdshutdown(common::Env& env, qzpcx& cx);
// Marks the session as the owner of its main connection, so that the
// log-off ends it.
void qzphdderegister(qzpcx& cx);

}  // namespace qz
