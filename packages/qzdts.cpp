// TOOL_SQL: DO_SQL runs one statement, given as text, on the session's own connection, without binds or results.
#include "packages/qzdts.h"

#include <string>

#include "packages/qzdsq.h"

namespace qz {

namespace {

void doSql(qzdsqstate& s, engine::native::NativeCall& c) {
  std::string text;
  c.getText(0, text);
  std::shared_ptr<db::Host> host = s.sessionHost();
  if (!host) return c.raise(kQzdtsToolError);
  int cursor = 0;
  int rc = host->open(cursor);
  if (rc == 0) {
    rc = host->parse(cursor, text);
    if (rc == 0) rc = host->execute(cursor);
    // The message is read before the close, which would clear it.
    if (rc != 0 && s.link().push) s.link().push(host->lastMessage());
    host->close(cursor);
  } else if (s.link().push) {
    s.link().push(host->lastMessage());
  }
  if (rc != 0) c.raise(kQzdtsToolError);
}

}  // namespace

engine::native::NativeTable qzdtstable(qzdsqof of) {
  return {[of](engine::native::NativeCall& c) {
    if (qzdsqstate* s = of(c)) doSql(*s, c);
    else c.raise(kQzdtsToolError);
  }};
}

}  // namespace qz
