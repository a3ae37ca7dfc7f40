#include "packages/qzdsq.h"

#include "db/session.h"
#include "packages/qzdst.h"

namespace qz {

qzdsqstate::qzdsqstate(qzdsqlink link) : link_(std::move(link)) {}

qzdsqstate::~qzdsqstate() { releaseAll(); }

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
  const std::int64_t h = nextHandle_++;
  connections_.emplace(h, std::move(c));
  return h;
}

qzdeqconn* qzdsqstate::connection(std::int64_t handle) {
  auto it = connections_.find(handle);
  return it == connections_.end() ? nullptr : it->second.get();
}

void qzdeqclosecursor(qzdeqconn& c, std::list<qzdeqcurs>::iterator it) {
  c.host->close(it->number);
  c.cursors.erase(it);
}

bool qzdsqstate::closeConnection(std::int64_t handle, bool commit) {
  auto it = connections_.find(handle);
  if (it == connections_.end()) return false;
  qzdeqconn& c = *it->second;
  while (!c.cursors.empty()) qzdeqclosecursor(c, c.cursors.begin());
  // A borrowed host (the session's own connection) is never logged off here.
  if (c.owned && commit) c.host->logoff();
  connections_.erase(it);
  return true;
}

void qzdsqstate::releaseAll() {
  stproc_.reset();
  while (!connections_.empty()) closeConnection(connections_.begin()->first, false);
  host_.reset();
  hostSession_.reset();
}

}  // namespace qz
