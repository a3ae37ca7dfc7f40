// The conversion confirmation window: one proposed change at a time, the
// unit's text with the construct selected, what was found and what the
// conversion would do. Convert, ignore, convert all or ignore all (for the
// rest of the run), the options, and the explanation of the item's kind.
// The driver runs it modal: each answer hides it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dialogs/qzuwn.h"

namespace qz {
class qzzcx;
class qzppu;
struct qzpcv;
}  // namespace qz

namespace dialogs {

// The help topic that explains an item kind; empty for kinds without one.
std::string_view cvTopic(std::uint32_t kind);
// Shows the explanation of the item's kind; nothing for kinds without one.
void cvExplain(ui::UiContext& ui, const qz::qzpcv& item);

class ConfirmWindow : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kSource = 0, kFinding = 2, kAction = 4, kExplain = 5, kConvert = 6, kConvertAll = 7, kIgnore = 8,
               kIgnoreAll = 9, kOptions = 10, kHelp = 11 };
  explicit ConfirmWindow(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Targets the window of the context at an item and shows it; opening it
  // while it is open only raises it. Null with the error pending.
  static ConfirmWindow* open(ui::UiContext& ui, const std::shared_ptr<qz::qzzcx>& record, qz::qzppu& unit,
                             qz::qzpcv& item);

  common::MsgCode convert();
  common::MsgCode cancel() override;  // ignore: the item stays unapplied
  qz::qzpcv* item() const { return item_; }

 protected:
  void prepare() override;
  void button(int index) override;
  void freed() override { drop(); }

 private:
  void drop();
  std::weak_ptr<qz::qzzcx> record_;
  qz::qzppu* unit_ = nullptr;
  qz::qzpcv* item_ = nullptr;
};

}  // namespace dialogs
