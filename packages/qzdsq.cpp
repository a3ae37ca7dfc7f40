// What the SQL packages (EXEC_SQL, STPROC, TOOL_SQL) keep per session.
#include "packages/qzdsq.h"

#include "db/session.h"
#include "packages/builtin/blthandles.h"
#include "packages/qzdst.h"

namespace qz {

namespace {

void closeCursors(qzdeqconn& c) {
  while (!c.cursors.empty()) qzdeqclosecursor(c, c.cursors.begin());
}

}  // namespace

qzdsqstate::qzdsqstate(qzdsqlink link, builtin::HandleTable& handles) : link_(std::move(link)), handles_(handles) {
  // At teardown a connection still open loses its uncommitted work: its
  // host goes without a log-off, which rolls the session back.
  handles_.setRelease(builtin::HandleKind::Connection,
                      [](void* object) { closeCursors(*static_cast<qzdeqconn*>(object)); });
}

qzdsqstate::~qzdsqstate() { stproc_.reset(); }

std::shared_ptr<db::Host> qzdsqstate::sessionHost() {
  std::shared_ptr<db::Session> s = link_.current ? link_.current() : nullptr;
  if (!s) return nullptr;
  if (s != hostSession_ || !host_ || !host_->connected()) {
    auto h = std::make_shared<db::Host>();
    if (h->attach(s) != 0) return nullptr;
    host_ = std::move(h);
    hostSession_ = std::move(s);
  }
  return host_;
}

std::int64_t qzdsqstate::addConnection(std::unique_ptr<qzdeqconn> c) {
  return handles_.add(builtin::HandleKind::Connection, std::shared_ptr<qzdeqconn>(std::move(c)));
}

qzdeqconn* qzdsqstate::connection(std::int64_t handle) {
  return handles_.get<qzdeqconn>(handle, builtin::HandleKind::Connection);
}

void qzdeqclosecursor(qzdeqconn& c, std::list<qzdeqcurs>::iterator it) {
  c.host->close(it->number);
  c.cursors.erase(it);
}

bool qzdsqstate::closeConnection(std::int64_t handle, bool commit) {
  std::shared_ptr<void> taken = handles_.take(handle, builtin::HandleKind::Connection);
  if (!taken) return false;
  qzdeqconn& c = *static_cast<qzdeqconn*>(taken.get());
  closeCursors(c);
  // A borrowed host (the session's own connection) is never logged off here.
  if (c.owned && commit) c.host->logoff();
  return true;
}

}  // namespace qz
