// The non-native connection adapter: a shared library that serves stored
// subprogram stubs and further result sets for connections that reach their
// data through it. It is loaded once per process, only from the absolute
// path configured (HALVEC_ADAPTER, or sqzodsetpath before first use); without
// it the non-native paths find nothing and answer FALSE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/external.h"

namespace db { class Host; }

namespace qz {

struct qzdeqconn;

// Sets the adapter's path before its first use; later calls change nothing
// once it is loaded.
void sqzodsetpath(std::string_view absolutePath);

// 1 when the connection is non-native: its server version text (or, without
// one, the connected host's) holds "ODBC" in capitals.
int sqzodconnection(db::Host* host, const char* version);

// The source of the adapter's stub for a stored subprogram `name`, when the
// session goes through the adapter and the adapter has one. `host` is the
// session's host as the adapter is handed it (opaque here).
std::optional<std::string> sqzodpufind(bool nonNative, void* host, std::string_view name);

// Binds a STPROC argument on a non-native host: 1 when bound, 0 when the
// caller binds it the native way (a native session, or a refused bind). The
// bind kind (1 IN, 2 OUT, 3 IN OUT) travels as the adapter's direction byte
// (1, 4, 2) in the buffer's direction.
int sqzodstbind(bool nonNative, db::Host& host, int cursor, int position, const db::ValueBuffer& buffer,
                int kind);
// The direction byte of a STPROC bind kind (1 IN, 2 OUT, 3 IN OUT).
db::BindDirection sqzoddirection(int kind);

// 1 when the adapter has another result set ready for an open cursor of a
// non-native connection, else 0.
int sqzeqmoreresultsets(qzdeqconn* conn, int cursor);

}  // namespace qz
