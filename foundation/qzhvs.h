// The engine instance of a session family: the kernel's side of the
// sessions bound to one engine. It holds the kernel user sessions (engine
// virtual-machine sessions, the instance's own first), which one is
// current, the open protected frames, the kernel's pending errors, the open
// kernel user calls and the host the engine reaches stored units through.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/cache.h"
#include "engine/compile.h"
#include "engine/compile_memo.h"
#include "engine/kernel_error.h"
#include "engine/vm.h"
#include "foundation/qzpcx.h"

namespace db { class Session; }

namespace qz {

class qzfcadebugger;

class qzhvsinstance : public KernelErrors {
 public:
  qzhvsinstance();
  ~qzhvsinstance() override;

  // Kernel user sessions.
  engine::vm::Session* currentSession() const { return current_; }
  engine::vm::Session* createSession();
  // Makes the session current; false when it is not one of the instance's.
  bool switchSession(engine::vm::Session* s);
  // Closes a session made by createSession (never the instance's own).
  void closeSession(engine::vm::Session* s);
  // Drops the layout guard of every user session: a session of the family
  // that set one (it names that session) is going; the next run sets its own.
  void dropLayoutGuards();
  // Sets the database user of the current session (the schema follows it).
  bool setUser(std::string_view name);
  std::string userOf(const engine::vm::Session* s) const;
  std::size_t sessionCount() const { return sessions_.size(); }
  // The value the instance publishes for its current user session.
  std::uint32_t userWord() const { return userWord_; }

  // Protected frames: the top frame and the number of open frames.
  const void* topFrame = nullptr;
  int frameDepth = 0;
  // The kernel's pending errors, newest last.
  std::vector<engine::KernelMessage> errors;
  // Open kernel user calls and unit brackets.
  int userCalls = 0;
  int unitBrackets = 0;
  // The host the engine reaches stored units through, and its binding.
  qzpochost* host = nullptr;
  bool hostBound = false;
  // Package STANDARD as the session's built-in rows gave it, and the
  // number of built-in rows the engine took.
  std::shared_ptr<const engine::CheckedUnit> standard;
  std::size_t builtins = 0;
  // The library cache of compiled units, and the entries whose heaps a
  // compile asked to keep (each holds a pin so that purges leave it).
  engine::cache::LibraryCache cache;
  std::map<engine::cache::Key, engine::cache::Pin> kept;
  // Blocks typed again at the prompt reuse their compile when it asked
  // nothing of the session's units or host variables.
  engine::CompileMemo compileMemo;
  // The session the instance is bound to: the engine's callbacks work for
  // it. Not owned.
  qzpcx* bound = nullptr;
  // The debugger calls in use (null: none); the engine's own debugger is
  // installed at engine start-up and owned by the instance.
  qzfcadebugger* debugger = nullptr;
  std::unique_ptr<qzfcadebugger> engineDebugger;

  // Embedded SQL of a user session runs on a database session of the
  // connection: linked when a run starts on it, unlinked (its cursors
  // closed) before that database session is logged off. Null unlinks all.
  void linkSql(engine::vm::Session& s, db::Session* database);
  void unlinkSql(db::Session* database);

  // KernelErrors.
  std::uint32_t code(int depth) override;
  std::string text() override;
  void clear() override { errors.clear(); }

 private:
  std::vector<std::unique_ptr<engine::vm::Session>> sessions_;
  engine::vm::Session* current_ = nullptr;
  std::uint32_t userWord_ = 1;
  std::unordered_map<const engine::vm::Session*, std::string> users_;
  std::unordered_map<engine::vm::Session*, db::Session*> sqlLinks_;
};

// The instance of the session, or null when it has no engine.
inline qzhvsinstance* qzhvsof(qzpcx& cx) { return cx.instance.get(); }

}  // namespace qz
