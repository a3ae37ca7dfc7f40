// The non-native connection adapter.
#include "packages/sqzod.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/environment.h"
#include "db/host.h"
#include "os/library.h"
#include "packages/qzdsq.h"

namespace qz {

namespace {

// The adapter's two entry points (its interface as callers rely on it).
using FindStub = int (*)(void* env, void* host, const char* name, char** text, int* length);
using MoreResultSets = int (*)(void* host, int cursor);

// The one record for the process, with lock guarding its setup. The library is stored only once
// both entry points are found, so a non-null library means both pointers are set. Nothing resets
// them afterwards, which lets callers use the pointers after loaded() has released the lock.
struct Adapter {
  std::mutex lock;
  std::string path;
  std::unique_ptr<os::Library> library;
  FindStub findStub = nullptr;
  MoreResultSets more = nullptr;
};

Adapter& adapter() {
  static Adapter a;
  return a;
}

// Loads the adapter on first need; a failed load is tried again next time
// (the file may appear), a successful one is kept for the process.
Adapter* loaded() {
  Adapter& a = adapter();
  std::lock_guard g(a.lock);
  if (a.library) return &a;
  std::string path = a.path;
  // A path from sqzodsetpath wins. The environment value is not stored, so it is read afresh on
  // each attempt until a load succeeds.
  if (path.empty()) path = core::getEnv("HALVEC_ADAPTER").value_or("");
  std::string error;
  auto lib = os::Library::open(path, error);
  if (!lib) return nullptr;
  auto find = reinterpret_cast<FindStub>(lib->symbol("tvofpu2find"));
  auto more = reinterpret_cast<MoreResultSets>(lib->symbol("tvofpkgMoreResultSets"));
  // With either symbol absent, lib is dropped here and the record stays empty, so the next call
  // starts over.
  if (!find || !more) return nullptr;
  a.library = std::move(lib);
  a.findStub = find;
  a.more = more;
  return &a;
}

}  // namespace

void sqzodsetpath(std::string_view absolutePath) {
  Adapter& a = adapter();
  std::lock_guard g(a.lock);
  if (!a.library) a.path = std::string(absolutePath);
}

int sqzodconnection(db::Host* host, const char* version) {
  // A given version text decides alone: without "ODBC" in it the answer is 0, even if the host's
  // own text has it.
  if (version) return std::strstr(version, "ODBC") ? 1 : 0;
  if (!host || !host->connected()) return 0;
  return host->versionText().find("ODBC") != std::string_view::npos ? 1 : 0;
}

std::optional<std::string> sqzodpufind(bool nonNative, void* host, std::string_view name) {
  if (!nonNative) return std::nullopt;
  Adapter* a = loaded();
  if (!a) return std::nullopt;
  // A string_view need not end in a null, and the adapter takes a C string.
  const std::string n(name);
  char* text = nullptr;
  int length = 0;
  const int rc = a->findStub(nullptr, host, n.c_str(), &text, &length);
  std::optional<std::string> out;
  // Length 0 with non-null text gives an empty string, which is distinct from no stub.
  if (rc == 0 && text && length >= 0) out = std::string(text, static_cast<std::size_t>(length));
  // Runs whatever rc was; freeing null does nothing.
  std::free(text);  // the adapter allocates with malloc
  return out;
}

db::BindDirection sqzoddirection(int kind) {
  switch (kind) {
    case 1: return db::BindDirection::In;
    case 2: return db::BindDirection::Out;
    case 3: return db::BindDirection::InOut;
    // Other kinds, such as 0, are not refused, so sqzodstbind still tries the bind.
    default: return db::BindDirection::Both;
  }
}

int sqzodstbind(bool nonNative, db::Host& host, int cursor, int position, const db::ValueBuffer& buffer,
                int kind) {
  if (!nonNative || !host.nonNative()) return 0;
  // The direction is set on a copy, leaving the caller's buffer unchanged for a native bind after
  // a 0.
  db::ValueBuffer directed = buffer;
  directed.direction = sqzoddirection(kind);
  return host.bind(cursor, position, directed) == 0 ? 1 : 0;
}

int sqzeqmoreresultsets(qzdeqconn* conn, int cursor) {
  if (!conn || !conn->host || !conn->host->nonNative()) return 0;
  bool open = false;
  // The number must belong to this connection; checking first means an unknown cursor never
  // triggers a load.
  for (const qzdeqcurs& k : conn->cursors) open = open || k.number == cursor;
  if (!open) return 0;
  Adapter* a = loaded();
  if (!a) return 0;
  // The adapter's 0 means success, so it is turned into 1 here.
  return a->more(conn->host.get(), cursor) == 0 ? 1 : 0;
}

}  // namespace qz
