// DDL as the database publishes it: after a statement that creates, alters or drops an object has committed.
#include "db/ddl_event.h"

#include <algorithm>

#include "connection.h"
#include "db/session.h"

namespace db {

std::uint64_t DdlPublisher::add(DdlListener listener) {
  const std::uint64_t id = next_++;
  entries_.push_back({id, std::make_shared<DdlListener>(std::move(listener))});
  return id;
}

void DdlPublisher::remove(std::uint64_t id) {
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void DdlPublisher::publish(const DdlEvent& event) const {
  // A copy: listeners may change the list while they run.
  const std::vector<Entry> now = entries_;
  for (const Entry& e : now)
    if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.id == e.id; }))
      (*e.listener)(event);
}

void DdlSubscription::reset() {
  if (id_ == 0) return;
  if (auto p = publisher_.lock()) p->remove(id_);
  id_ = 0;
  publisher_.reset();
}

DdlSubscription subscribeDdl(Session& session, DdlListener listener) {
  const auto& publisher = session.connection().ddlPublisher();
  const std::uint64_t id = publisher->add(std::move(listener));
  return DdlSubscription(publisher, id);
}

}  // namespace db
