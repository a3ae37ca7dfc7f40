// The execute functions of the commands built so far, one per command
// module; the command table (qzict.cpp) maps each module to its function.
#pragma once

#include <memory>

namespace common { class Env; }

namespace qz {

class qziin;
struct qzicd;
struct qzipt;
struct qziprscan;

int qzcbrexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // BREAK
int qzctrexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // TRIGGER
int qzcstexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // STEP
int qzcgoexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // GO
int qzcrsexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // RESET
int qzcxcexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // EXECUTE
int qzcenexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // ENABLE
int qzcdsexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // DISABLE
int qzcetexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // SET
int qzcliexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // LIST
int qzcdlexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // DELETE
int qzcheexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // HELP
int qzcquexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // QUIT
int qzcinexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // INPUT
int qzclgexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // LOG
int qzcteexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // CONTEXT (qzcte.cpp)
int qzccoexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // CONNECT
int qzcdiexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // DISCONNECT
int qzcgrexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // GRANT
int qzcrkexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // REVOKE
int qzcsrexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // STORE
int qzcshexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // SHOW
int qzcdeexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // DESCRIBE
int qzcatexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // ATTACH
int qzcdtexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // DETACH
int qzcopexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // OPEN
int qzcclexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // CLOSE
int qzcsaexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // SAVE
int qzcisexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // INSERT
int qzcrnexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // RENAME
int qzcrvexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // REVERT
int qzccrexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // CREATE
int qzccmexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // COMPILE
int qzcloexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // LOAD
int qzcexexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // EXPORT
int qzcgeexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);  // GENERATE
// The statement command: text without a dot, evaluated locally.
int qzcplparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, std::unique_ptr<qzipt>& out);
int qzcplexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);
// The SELECT command: a line whose first word is select.
int qzcseparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, std::unique_ptr<qzipt>& out);
int qzcseexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt);

}  // namespace qz
