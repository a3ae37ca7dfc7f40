// The program-unit list: a list control of the program units of the
// session's current namespace (or of a given list), sorted by name and then
// kind, kept up to date as units are created, changed, compiled and
// destroyed (however many changes come, one rebuild follows), and reporting
// the units selected. It watches nothing once cleared or destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace qz { class qzppu; }

namespace ui {

class UiContext;

class UnitListPane {
 public:
  // Non-zero when a unit is to be listed; without one every ordinary unit is.
  using Filter = std::function<bool(qz::qzppu& unit)>;

  UnitListPane(UiContext& ui, toolkit::Control list);
  ~UnitListPane();
  UnitListPane(const UnitListPane&) = delete;
  UnitListPane& operator=(const UnitListPane&) = delete;

  // Fills the pane afresh: from the given units, or (none given) from the
  // current namespace, following the units created there afterwards.
  void update(const std::vector<qz::qzppu*>* given = nullptr);
  // Empties the pane and stops all watching.
  void clear();
  // Builds the items now when a rebuild is pending (the event loop does it
  // otherwise).
  void rebuild();
  bool rebuildPending() const { return pending_; }
  int rebuilds() const { return rebuilds_; }

  const std::vector<qz::qzppu*>& units() const { return units_; }
  // The selected units, in the order of the list.
  std::vector<qz::qzppu*> selected() const;
  Filter filter;

 private:
  void add(qz::qzppu& unit);
  void remove(qz::qzppu& unit);
  void requestRebuild();
  static common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);
  static common::MsgCode onSession(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);

  UiContext& ui_;
  toolkit::Control list_;
  std::vector<qz::qzppu*> units_;
  bool watchingSession_ = false;
  bool pending_ = false;
  int rebuilds_ = 0;
  // A rebuild queued on the event loop runs only while the pane lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ui
