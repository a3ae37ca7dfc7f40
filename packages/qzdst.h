// STPROC: the package through which stubs of stored subprograms call them on
// the session's own connection. Statements are parsed once and kept with
// their bind buffers in a per-session cache, by statement key and text.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "db/host.h"
#include "engine/native.h"
#include "packages/qzdsq.h"

namespace qz {

// Numbers raised into the stub (Halvec code sees them negated).
inline constexpr int kQzdstFailed = 301000;        // a bind, EXECUTE, RETRIEVE or HSTDEF failed, or no INIT
inline constexpr int kQzdstNotConnected = 301001;
inline constexpr int kQzdstOpenFailed = 301002;    // opening or parsing the statement
inline constexpr int kQzdstInitFailed = 301003;    // null or empty statement
inline constexpr int kQzdstMaxBinds = 256;
inline constexpr std::size_t kQzdstRows = 19;

// One cached statement.
struct qzdstcurs {
  std::string text;
  int cursor = -1;  // -1 while no client cursor is open
  qzdstkey key;
  bool executed = false;
  int binds = 0;    // binds since the last INIT; the next one is position binds + 1
  struct Buffer {
    std::vector<unsigned char> bytes;
    int type = 0;
  };
  std::vector<Buffer> buffers;  // one per bind position, at most 256
  std::array<std::int16_t, kQzdstMaxBinds> indicators{};
  std::uint32_t stamp = 0;      // the cache's use counter at the last INIT
};

class qzdstcache {
 public:
  qzdstcache(qzdsqstate& state, std::shared_ptr<db::Host> host);
  ~qzdstcache();
  qzdstcache(const qzdstcache&) = delete;
  qzdstcache& operator=(const qzdstcache&) = delete;

  db::Host& host() { return *host_; }
  const std::shared_ptr<db::Host>& hostPtr() const { return host_; }
  std::list<qzdstcurs>& records() { return records_; }
  qzdstcurs* current = nullptr;
  std::uint32_t uses = 0;
  std::int64_t hostHandle = 0;  // HSTDEF's id, made on first ask

  // Drops one record: its client cursor closes, its buffers go.
  void drop(std::list<qzdstcurs>::iterator it);

 private:
  qzdsqstate& state_;
  std::shared_ptr<db::Host> host_;
  std::list<qzdstcurs> records_;  // newest first
};

// Events from the host: 0 makes `key` the current statement key, 1 drops
// every record of `key`, 2 drops the whole cache; others do nothing.
void qzdstsnotify(qzdsqstate& state, qzdstkey key, int event);
// Gives back one client cursor: the least recently used open one of the
// current key. 0, or the client's error (its message pushed).
int qzdstcclose(qzdsqstate& state, bool& closed);

engine::native::NativeTable qzdsttable(qzdsqof of);

}  // namespace qz
