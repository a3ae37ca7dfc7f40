// STPROC: the package through which stubs of stored subprograms call them on the session's own connection.
#include "packages/qzdst.h"

#include <algorithm>
#include <cstring>

#include "core/date.h"
#include "core/number.h"
#include "db/session.h"
#include "engine/vm.h"
#include "packages/qzdeq.h"
#include "packages/sqzod.h"

namespace qz {

namespace {

using engine::native::ArgMode;
using engine::native::NativeCall;

enum Kind { kText, kNum, kDate, kBool };

constexpr int kTypeVarchar = 9;   // 16-bit length, the characters, a terminator
constexpr int kTypeVarNum = 6;    // NUMBER with its length byte first
constexpr int kTypeDate = 12;
constexpr std::size_t kOutText = 4000;

}  // namespace

qzdstcache::qzdstcache(qzdsqstate& state, std::shared_ptr<db::Host> host)
    : state_(state), host_(std::move(host)) {}

qzdstcache::~qzdstcache() {
  while (!records_.empty()) drop(records_.begin());
  if (hostHandle != 0) state_.closeConnection(hostHandle);
}

void qzdstcache::drop(std::list<qzdstcurs>::iterator it) {
  if (it->cursor != -1) host_->close(it->cursor);
  if (current == &*it) current = nullptr;
  records_.erase(it);
}

namespace {

// The cache, made on first use over the session's connection; a connection
// switch drops the old cache with its cursors, as the switch's observer would.
qzdstcache* cacheFor(qzdsqstate& s, int& failure) {
  std::shared_ptr<db::Host> host = s.sessionHost();
  std::unique_ptr<qzdstcache>& cache = s.stproc();
  if (cache && cache->hostPtr() != host) cache.reset();
  if (!host || !host->connected()) {
    failure = kQzdstNotConnected;
    return nullptr;
  }
  if (!cache) cache = std::make_unique<qzdstcache>(s, std::move(host));
  return cache.get();
}

void init(qzdsqstate& s, NativeCall& c) {
  int failure = 0;
  qzdstcache* cache = cacheFor(s, failure);
  if (!cache) return c.raise(failure);
  std::string text;
  if (!c.getText(0, text) || text.empty()) return c.raise(kQzdstInitFailed);
  auto& records = cache->records();
  auto it = std::find_if(records.begin(), records.end(), [&](const qzdstcurs& r) {
    return r.key == s.stprocKey && r.text == text;
  });
  if (it == records.end()) {
    records.emplace_front().text = std::move(text);
    it = records.begin();
  }
  qzdstcurs& r = *it;
  if (r.cursor == -1) {
    int cursor = -1;
    if (cache->host().open(cursor) != 0) return c.raise(kQzdstOpenFailed);
    r.key = s.stprocKey;
    if (cache->host().parse(cursor, r.text) != 0) {
      // A record whose parse failed keeps no cursor: the next INIT tries again.
      cache->host().close(cursor);
      return c.raise(kQzdstOpenFailed);
    }
    r.cursor = cursor;
    // A fresh client cursor has no binds: the buffers bind again from the first.
    r.executed = false;
  }
  r.binds = 0;
  r.stamp = ++cache->uses;
  cache->current = &r;
}

// The current record, while the cache still works over the session's
// connection: a switch since drops the cache and its cursors.
qzdstcurs* current(qzdsqstate& s) {
  std::unique_ptr<qzdstcache>& cache = s.stproc();
  if (cache && cache->hostPtr() != s.sessionHost()) cache.reset();
  return cache ? cache->current : nullptr;
}

// Writes the value of argument 0 into buffer `b` in its kind's form; false
// when the argument is NULL (or OUT, never read).
bool fill(NativeCall& c, Kind kind, ArgMode mode, std::vector<unsigned char>& b, int& type) {
  const bool read = mode != ArgMode::Out;
  switch (kind) {
    case kText: {
      std::string text;
      const bool has = read && c.getText(0, text);
      const std::size_t room = mode == ArgMode::In ? text.size() : kOutText;
      if (text.size() > room) text.resize(room);
      if (b.size() < room + 3) b.resize(room + 3);
      const auto n = static_cast<std::uint16_t>(text.size());
      std::memcpy(b.data(), &n, 2);
      std::memcpy(b.data() + 2, text.data(), text.size());
      b[2 + text.size()] = 0;
      type = kTypeVarchar;
      return has;
    }
    case kNum:
    case kBool: {
      core::Number n;
      bool has = false;
      if (kind == kNum) {
        has = read && c.getNumber(0, n);
      } else {
        bool v = false;
        has = read && c.getBoolean(0, v);
        n = core::Number::fromInt64(v ? 1 : 0);
      }
      if (b.size() < 23) b.resize(23);
      const core::NumberBytes bytes = n.toPrefixedBytes();
      std::copy(bytes.bytes().begin(), bytes.bytes().end(), b.begin());
      type = kTypeVarNum;
      return has;
    }
    case kDate: {
      core::Date d;
      const bool has = read && c.getDate(0, d);
      if (b.size() < 7) b.resize(7);
      if (has) {
        const auto bytes = d.toBytes();
        std::copy(bytes.begin(), bytes.end(), b.begin());
      }
      type = kTypeDate;
      return has;
    }
  }
  return false;
}

void bind(qzdsqstate& s, NativeCall& c, Kind kind, ArgMode mode) {
  qzdstcurs* r = current(s);
  if (!r) return c.raise(kQzdstFailed);
  const std::size_t k = static_cast<std::size_t>(r->binds);
  if (k >= kQzdstMaxBinds) {
    if (s.link().push) s.link().push("STPROC: more than 256 arguments in one call");
    return c.raise(kQzdstFailed);
  }
  // A call that binds more arguments than an earlier one gets new buffers.
  if (k >= r->buffers.size()) r->buffers.resize(k + 1);
  qzdstcurs::Buffer& b = r->buffers[k];
  const bool has = fill(c, kind, mode, b.bytes, b.type);
  if (c.raised()) return;
  r->indicators[k] = has ? 0 : -1;
  std::span<unsigned char> data(b.bytes);
  if (b.type == kTypeDate) data = data.first(7);
  // The bind keeps its direction on the native road too: our database then
  // neither reads an OUT buffer nor writes back into an IN one.
  const int bindKind = static_cast<int>(mode);  // 1 IN, 2 OUT, 3 IN OUT
  const db::ValueBuffer vb{data, b.type, &r->indicators[k], nullptr, nullptr, sqzoddirection(bindKind)};
  db::Host& host = s.stproc()->host();
  const int position = static_cast<int>(k) + 1;
  const bool bound = sqzodstbind(host.nonNative(), host, r->cursor, position, vb, bindKind) == 1 ||
                     host.bind(r->cursor, position, vb) == 0;
  if (!bound) {
    if (!r->executed) r->buffers.clear();
    return c.raise(kQzdstFailed);
  }
  ++r->binds;
}

void execute(qzdsqstate& s, NativeCall& c) {
  qzdstcurs* r = current(s);
  if (!r) return c.raise(kQzdstFailed);
  r->executed = true;
  // The database's error is the exception, with its number and text, as the
  // same call made through SQL gives it: a handler bound to the stored unit's
  // application error (or DUP_VAL_ON_INDEX, NO_DATA_FOUND, ...) catches it.
  db::Host& host = s.stproc()->host();
  db::Session* database = host.session();
  if (database) (void)database->takeErrorTrace();
  if (host.execute(r->cursor) == 0) return;
  // The stored frames it left, without the block this call ran them from.
  if (std::vector<db::Session::ErrorFrame> frames = database ? database->takeErrorTrace()
                                                             : std::vector<db::Session::ErrorFrame>();
      frames.size() > 1 && frames.back().unit.empty()) {
    frames.pop_back();
    std::vector<engine::vm::TraceEntry> trace;
    for (auto& f : frames) trace.push_back({std::move(f.unit), f.line});
    c.session().raiseFrom(std::move(trace));
  }
  const int number = host.lastError();
  std::string_view text = host.lastMessage();
  // "ERROR n: text" -> "text".
  if (const auto colon = text.find(": "); text.starts_with("ERROR ") && colon != std::string_view::npos)
    text.remove_prefix(colon + 2);
  if (number > 0) c.raiseWithText(number, text);
  else c.raise(kQzdstFailed, host.lastMessage());
}

void retrieve(qzdsqstate& s, NativeCall& c, Kind kind) {
  qzdstcurs* r = current(s);
  std::int32_t position = 0;
  if (!r || !c.getInteger(0, position)) return c.raise(kQzdstFailed);
  // Only positions this call bound can be read back.
  if (position < 1 || position > r->binds) return c.raise(kQzdstFailed);
  const std::size_t k = static_cast<std::size_t>(position - 1);
  const std::int16_t ind = r->indicators[k];
  if (ind == -1) {
    if (c.setNull(1) != 0) c.raise(kQzdstFailed);
    return;
  }
  if (ind != 0) return c.raise(kQzdstFailed);
  // The position must have been bound as this kind: other bytes would be
  // read as something they are not.
  const int wanted = kind == kText ? kTypeVarchar : kind == kDate ? kTypeDate : kTypeVarNum;
  if (r->buffers[k].type != wanted) return c.raise(kQzdstFailed);
  const std::vector<unsigned char>& b = r->buffers[k].bytes;
  int status = 0;
  switch (kind) {
    case kText: {
      std::uint16_t n = 0;
      std::memcpy(&n, b.data(), 2);
      // A value longer than the room a text crosses in is an error, not a
      // value cut short without a word.
      if (n > b.size() - 3) return c.raise(kQzdstFailed, "a text longer than 4000 characters came back");
      status = c.setText(1, std::string_view(reinterpret_cast<const char*>(b.data()) + 2, n));
      break;
    }
    case kNum:
    case kBool: {
      auto n = core::Number::fromPrefixedBytes(b);
      if (!n) return c.raise(kQzdstFailed);
      status = kind == kNum ? c.setNumber(1, n.value()) : c.setBoolean(1, !n.value().isZero());
      break;
    }
    case kDate: {
      auto d = core::Date::fromBytes(std::span(b.data(), 7));
      if (!d) return c.raise(kQzdstFailed);
      status = c.setDate(1, d.value());
      break;
    }
  }
  if (status != 0) c.raise(kQzdstFailed);
}

void hstdef(qzdsqstate& s, NativeCall& c) {
  int failure = 0;
  qzdstcache* cache = cacheFor(s, failure);
  if (!cache) return c.raise(failure == kQzdstNotConnected ? failure : kQzdstFailed);
  if (cache->hostHandle == 0) {
    auto rec = std::make_unique<qzdeqconn>();
    rec->host = cache->hostPtr();
    cache->hostHandle = s.addConnection(std::move(rec));
  }
  c.setNumber(c.resultIndex(), core::Number::fromInt64(cache->hostHandle));
}

}  // namespace

void qzdstsnotify(qzdsqstate& state, qzdstkey key, int event) {
  std::unique_ptr<qzdstcache>& cache = state.stproc();
  switch (event) {
    case 0:
      state.stprocKey = key;
      break;
    case 1:
      if (!cache) return;
      for (auto it = cache->records().begin(); it != cache->records().end();) {
        auto next = std::next(it);
        if (it->key == key) cache->drop(it);
        it = next;
      }
      break;
    case 2:
      cache.reset();
      break;
    default:
      break;
  }
}

int qzdstcclose(qzdsqstate& state, bool& closed) {
  closed = false;
  std::unique_ptr<qzdstcache>& cache = state.stproc();
  if (!cache) return 0;
  // The least recently used record of the current key that has a cursor.
  qzdstcurs* pick = nullptr;
  for (qzdstcurs& r : cache->records()) {
    if (r.key == state.stprocKey && r.cursor != -1 && (!pick || r.stamp < pick->stamp)) pick = &r;
  }
  if (!pick) return 0;
  if (const int rc = cache->host().close(pick->cursor); rc != 0) {
    if (state.link().push) state.link().push(cache->host().lastMessage());
    return rc;
  }
  // The record and its buffers stay; INIT opens and parses it again.
  pick->cursor = -1;
  if (cache->current == pick) cache->current = nullptr;
  closed = true;
  return 0;
}

engine::native::NativeTable qzdsttable(qzdsqof of) {
  // Without the session's state nothing can have been initialised.
  auto row = [of](auto f) {
    return [of, f](NativeCall& c) {
      if (qzdsqstate* s = of(c)) f(*s, c);
      else c.raise(kQzdstFailed);
    };
  };
  engine::native::NativeTable t;
  t.reserve(kQzdstRows);
  t.push_back(row(init));
  t.push_back(row(execute));
  for (Kind kind : {kText, kNum, kDate, kBool}) {
    for (ArgMode mode : {ArgMode::In, ArgMode::Out, ArgMode::InOut}) {
      t.push_back(row([kind, mode](qzdsqstate& s, NativeCall& c) { bind(s, c, kind, mode); }));
    }
    t.push_back(row([kind](qzdsqstate& s, NativeCall& c) { retrieve(s, c, kind); }));
  }
  t.push_back(row(hstdef));
  return t;
}

}  // namespace qz
