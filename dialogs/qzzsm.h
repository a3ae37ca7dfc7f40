// The conversion summary window: what a finished interactive run did, as a
// tree: one entry per unit, under it the unit's compile messages (all but
// the ones every compile of a version-1 unit ends with: 0, 215, 230, 503)
// and then its conversion items, each as its report line. Opening an entry
// opens the unit in a program-unit editor; an item puts the caret on it.
// The window owns the run's record until it is closed; several may be open.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "dialogs/qzuwn.h"
#include "outline/outline.h"

namespace common { class Env; }
namespace qz {
class qzzcx;
class qzpcv;
class qzppu;
}  // namespace qz
namespace ui { class ProgramUnitEditor; }

namespace dialogs {

class SummaryWindow : public Dialog {
 public:
  static const ModuleInfo kInfo;
  // Menu commands of the window.
  enum : std::uint16_t { kCmdOptions = 0x6067, kCmdClose = 0x6075, kCmdHelp = 0x6080 };
  // The tool bar's buttons: each acts on the selected entry.
  enum : int { kOpen = 0, kExplain = 2, kConvert = 3 };
  // The entry's popup menu: the same three actions.
  enum : std::uint16_t { kCmdOpenEntry = 0x6F10, kCmdExplainEntry = 0x6F11, kCmdConvertEntry = 0x6F12 };
  explicit SummaryWindow(ui::UiContext& ui);
  ~SummaryWindow() override;

  // A closed summary window of the context, or a new one, given the record
  // and shown with its tree. Null with the error pending.
  static SummaryWindow* open(ui::UiContext& ui, std::shared_ptr<qz::qzzcx> record, std::string_view title);

  outline::Outline* tree() const { return outline_.get(); }
  const std::shared_ptr<qz::qzzcx>& record() const { return record_; }
  // Opens the unit of a node, with the caret on an item's place.
  void openNode(outline::Node node);
  ui::ProgramUnitEditor* editor() const { return editor_.get(); }
  common::MsgCode cancel() override;  // deletes the tree, lets the record go

 protected:
  void prepare() override;
  void other(toolkit::Event& e) override;
  void button(int index) override;
  void freed() override;

 private:
  bool makeOutline();
  void build();
  // A unit's compile messages and conversion items under its entry.
  void addEntries(outline::Node unitNode, qz::qzppu* unit);
  // After Convert: the unit's entry and everything under it shown anew,
  // the item's entry selected.
  void refreshUnit(qz::qzppu* unit, const qz::qzpcv* item);
  void popup(const outline::NodeEventRecord& r);
  // Before the first show: wide enough for the longest entry's line.
  void fitLines();
  // A listed unit that goes takes its entry with it.
  void forgetUnit(qz::qzppu* unit);
  void unwatch();
  static common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void* unit);
  std::vector<qz::qzppu*> watched_;
  std::shared_ptr<qz::qzzcx> record_;
  std::unique_ptr<outline::Outline> outline_;
  std::unique_ptr<ui::ProgramUnitEditor> editor_;
};

}  // namespace dialogs
