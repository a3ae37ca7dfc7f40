// The conversion driver: converts a set of units from version 1 to version
// 2, interactively (progress, a question per item, a summary, the log) or in
// batch (every item applied unless only a report is asked for, the log).
// Results: 0 nothing applied and no messages, 1 messages but nothing
// applied, 2 applied and no messages, 3 applied with messages, 4 failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;
class qzzcx;
struct qzpcv;
struct qzzcxdesc;

enum : int { kQzzcxNothing = 0, kQzzcxMessages = 1, kQzzcxApplied = 2, kQzzcxAppliedMessages = 3, kQzzcxFailed = 4 };

// What an interactive run needs of the window layer. The windows are not
// part of this library; the layer that has them implements this.
class qzzcxui {
 public:
  virtual ~qzzcxui() = default;
  // The stored options: kinds applied without asking, kinds never applied.
  virtual common::MsgCode options(common::Env& env, std::uint32_t& autoMask, std::uint32_t& skipMask) = 0;
  virtual common::MsgCode progressOpen(common::Env& env, const std::shared_ptr<qzzcx>& record,
                                       std::string_view title) = 0;
  virtual common::MsgCode progress(common::Env& env, std::string_view message, int percent) = 0;
  virtual void progressHide(common::Env& env) = 0;
  // Asks about one item until the developer answers; the answer applies
  // the item (qzpcviconvert) or leaves it, and may change the record's
  // masks for the items that follow. Closing the window leaves the item.
  virtual common::MsgCode ask(common::Env& env, const std::shared_ptr<qzzcx>& record, qzppu& unit,
                              qzpcv& item) = 0;
  // Shows the summary; the window keeps the record until it is closed.
  virtual common::MsgCode summary(common::Env& env, std::shared_ptr<qzzcx> record, std::string_view title) = 0;
  // The log file of a name derived from the library exists: replace it
  // (true) or append to it (false).
  virtual common::MsgCode replaceLog(common::Env& env, std::string_view path, bool& replace) = 0;
};

// The result from the OR of the units' conversion bits.
int qzzcxresult(int bits);
int qzzcxconvert(common::Env& env, qzpcx& cx, qzzcxui& ui, const qzzcxdesc& desc);
int qzzcxbatchconvert(common::Env& env, qzpcx& cx, const qzzcxdesc& desc);

}  // namespace qz
