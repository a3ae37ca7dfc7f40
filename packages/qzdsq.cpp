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
  // The session the host was made over may be gone: only its own cursors
  // are dropped with it (they hold the storage connection themselves).
  const bool same = s && host_ && s.get() == hostSession_ && s->serial() == hostSerial_;
  if (!same) {
    host_.reset();
    hostSession_ = nullptr;
    hostSerial_ = 0;
  }
  if (!s) return nullptr;
  if (!host_ || !host_->connected()) {
    auto h = std::make_shared<db::Host>();
    if (h->attach(s) != 0) return nullptr;
    host_ = std::move(h);
    hostSession_ = s.get();
    hostSerial_ = s->serial();
  }
  return host_;
}

std::int64_t qzdsqstate::addConnection(std::unique_ptr<qzdeqconn> c) {
  if (!c->owned) c->lentFrom = c->host && c->host == host_ ? hostSerial_ : 0;
  return handles_.add(builtin::HandleKind::Connection, std::shared_ptr<qzdeqconn>(std::move(c)));
}

bool qzdsqstate::stillLent(const qzdeqconn& c) {
  if (c.owned) return true;
  if (!c.host || c.lentFrom == 0) return false;
  // Compared by address before the serial is read: only the current
  // session is alive to be read.
  std::shared_ptr<db::Session> s = link_.current ? link_.current() : nullptr;
  return s && s.get() == c.host->session() && s->serial() == c.lentFrom;
}

qzdeqconn* qzdsqstate::connection(std::int64_t handle) {
  qzdeqconn* c = handles_.get<qzdeqconn>(handle, builtin::HandleKind::Connection);
  if (c && c->host && !stillLent(*c)) {
    closeCursors(*c);
    c->host.reset();
  }
  return c;
}

void qzdeqclosecursor(qzdeqconn& c, std::list<qzdeqcurs>::iterator it) {
  if (c.host) c.host->close(it->number);
  c.cursors.erase(it);
}

bool qzdsqstate::closeConnection(std::int64_t handle, bool commit) {
  std::shared_ptr<void> taken = handles_.take(handle, builtin::HandleKind::Connection);
  if (!taken) return false;
  qzdeqconn& c = *static_cast<qzdeqconn*>(taken.get());
  closeCursors(c);
  // A borrowed host (the session's own connection) is never logged off here.
  if (c.owned && commit && c.host) c.host->logoff();
  return true;
}

}  // namespace qz
