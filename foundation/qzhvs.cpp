// The engine instance of a session family: the kernel's side of the sessions bound to one engine.
#include "foundation/qzhvs.h"

#include <algorithm>

#include "foundation/qzfcadbg.h"
#include "db/session.h"
#include "engine/db_link.h"
#include "engine/vm.h"

namespace qz {

// Owns the engine sessions of one instance and tracks which is current. The session made here
// stays at the front of sessions_, cannot be closed, and becomes current when the current one
// closes. User names and database links are kept in maps keyed by session pointer, so closing a
// session clears its entries as well.
qzhvsinstance::qzhvsinstance() {
  sessions_.push_back(std::make_unique<engine::vm::Session>());
  current_ = sessions_.front().get();
}

qzhvsinstance::~qzhvsinstance() = default;

engine::vm::Session* qzhvsinstance::createSession() {
  // The new session does not become current; the caller has to pass the pointer to switchSession.
  sessions_.push_back(std::make_unique<engine::vm::Session>());
  return sessions_.back().get();
}

bool qzhvsinstance::switchSession(engine::vm::Session* s) {
  for (std::size_t i = 0; i < sessions_.size(); ++i) {
    if (sessions_[i].get() == s) {
      current_ = s;
      // Positions count from 1, so switching to the second session gives 2; an unknown pointer
      // changes nothing.
      userWord_ = static_cast<std::uint32_t>(i + 1);
      return true;
    }
  }
  return false;
}

void qzhvsinstance::closeSession(engine::vm::Session* s) {
  if (!s || s == sessions_.front().get()) return;
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [s](const auto& p) { return p.get() == s; });
  if (it == sessions_.end()) return;
  // Done before the erase below, which destroys the session and would leave current_ dangling.
  if (current_ == s) switchSession(sessions_.front().get());
  users_.erase(s);
  sqlLinks_.erase(s);
  sessions_.erase(it);
}

void qzhvsinstance::dropLayoutGuards() {
  for (const auto& s : sessions_) s->setLayoutGuard(nullptr);
}

bool qzhvsinstance::setUser(std::string_view name) {
  if (!current_) return false;
  users_[current_] = std::string(name);
  current_->setUserName(name);
  return true;
}

std::string qzhvsinstance::userOf(const engine::vm::Session* s) const {
  auto it = users_.find(s);
  return it == users_.end() ? std::string() : it->second;
}

std::uint32_t qzhvsinstance::code(int depth) {
  // Depth 1 is the last error in the list: with three errors, depth 3 reads errors[0], while 0 and
  // 4 return 0.
  if (depth < 1 || static_cast<std::size_t>(depth) > errors.size()) return 0;
  return static_cast<std::uint32_t>(errors[errors.size() - depth].number);
}

std::string qzhvsinstance::text() {
  std::string out;
  for (auto it = errors.rbegin(); it != errors.rend(); ++it) out += engine::kernelMessageText(*it) + "\n";
  return out;
}

void qzhvsinstance::linkSql(engine::vm::Session& s, db::Session* database) {
  auto it = sqlLinks_.find(&s);
  if (it != sqlLinks_.end() && it->second == database) return;
  // Without a link there is nothing to undo, and returning here spares a name given by setUser.
  if (!database && it == sqlLinks_.end()) return;
  // The database session belongs to the connection block; the link lives
  // no longer than it (unlinkSql runs before its log-off).
  s.setSqlConnection(database ? engine::dblink::connectionOver(
                                    std::shared_ptr<db::Session>(database, [](db::Session*) {}))
                              : nullptr);
  // USER in a block names the user the block's SQL runs as.
  s.setUserName(database ? database->user() : std::string());
  if (database) sqlLinks_[&s] = database;
  else sqlLinks_.erase(&s);
}

void qzhvsinstance::unlinkSql(db::Session* database) {
  for (auto it = sqlLinks_.begin(); it != sqlLinks_.end();) {
    // A null database matches every link, so all of them are cut.
    if (database && it->second != database) {
      ++it;
      continue;
    }
    it->first->setSqlConnection(nullptr);
    it->first->setUserName(std::string());
    it = sqlLinks_.erase(it);
  }
}

}  // namespace qz
