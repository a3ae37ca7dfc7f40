// Waiting for another session's write lock: a wait that the holder can end
// goes on (up to the lock timeout) and ends at the session's interrupt
// check; a holder on the waiting thread itself can never end it, so the
// wait is refused at once.
#include "connection.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace db::detail {

namespace {

// The connections of this process that began a write transaction, with the
// database file and the thread that began it. An entry outlives the
// transaction (the storage's own state says whether it still holds the
// lock) and goes with its connection.
struct Writer {
  const Connection* conn;
  std::string file;
  std::thread::id thread;
};

std::mutex writersMutex;

std::vector<Writer>& writers() {
  static std::vector<Writer> all;
  return all;
}

std::string fileOf(sqlite3* db) {
  const char* f = sqlite3_db_filename(db, "main");
  return f ? f : "";
}

}  // namespace

void Connection::noteWriter() {
  const std::lock_guard lock(writersMutex);
  auto& all = writers();
  const auto me = std::this_thread::get_id();
  for (Writer& w : all)
    if (w.conn == this) {
      w.thread = me;
      return;
    }
  all.push_back({this, fileOf(db_), me});
}

void Connection::forgetWriter() {
  const std::lock_guard lock(writersMutex);
  std::erase_if(writers(), [this](const Writer& w) { return w.conn == this; });
}

bool Connection::lockHeldOnThisThread() const {
  const std::string file = fileOf(db_);
  const auto me = std::this_thread::get_id();
  const std::lock_guard lock(writersMutex);
  // Only connections this thread wrote on are looked into: this thread is
  // the one using them, so reading their state here races with nothing.
  return std::ranges::any_of(writers(), [&](const Writer& w) {
    return w.conn != this && w.thread == me && w.file == file && w.conn->db_ &&
           sqlite3_txn_state(w.conn->db_, "main") == SQLITE_TXN_WRITE;
  });
}

int Connection::busyThunk(void* self, int count) {
  auto& c = *static_cast<Connection*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) {
    c.lockWaitStart_ = now;
    c.lockRefusal_ = LockRefusal::None;
    if (c.lockHeldOnThisThread()) {
      c.lockRefusal_ = LockRefusal::HeldHere;
      return 0;
    }
  }
  if (c.interruptRequested()) {
    c.lockRefusal_ = LockRefusal::Interrupted;
    return 0;
  }
  const auto waited = now - c.lockWaitStart_;
  const auto limit = std::chrono::milliseconds(c.lockTimeoutMs_);
  if (waited >= limit) return 0;
  // Short naps at first (a commit elsewhere is usually quick), then 20 ms:
  // often enough for the interrupt check to answer at once.
  const auto nap = std::chrono::milliseconds(std::min(20, 1 << std::min(count, 5)));
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(nap, limit - waited));
  return 1;
}

Status Connection::lockStatus(Status st) const {
  if (st.number != err::kResourceBusy) return st;
  if (lockRefusal_ == LockRefusal::Interrupted) return fail(err::kCancelled);
  if (lockRefusal_ == LockRefusal::HeldHere)
    return fail(err::kResourceBusy,
                "the holder is a session of this program, which cannot let go while this one waits");
  return st;
}

}  // namespace db::detail
