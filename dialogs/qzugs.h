// Global search and replace: finds a text or regular expression in the
// program units of the chosen namespaces (in their newest edit copies),
// lists each match as "unit (line/column): line text", and replaces the
// selected matches or all of them. Replacements go into the newest edit
// copies; one that would change what a unit's text declares (its kind or
// name) is refused for that unit.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/qzugsfind.h"
#include "dialogs/qzuwn.h"

namespace qz {
class qzppu;
class qzpns;
}  // namespace qz

namespace ui { class ProgramUnitEditor; }

namespace dialogs {

// The token a command of the expression popup puts into the search field
// (empty for any other command).
std::string_view regexToken(std::uint16_t command);

inline constexpr common::MsgCode kGsGone = common::msgcode("qzugs", 2);
inline constexpr common::MsgCode kGsRenames = common::msgcode("qzugs", 3);

class GlobalSearch : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kFind = 1, kReplacement = 3, kTokens = 4, kRegex = 5, kCase = 6, kNamespaces = 8, kStatus = 10,
               kResults = 11, kFindAll = 12, kReplaceAll = 13, kCancel = 14, kHelp = 15, kReplace = 16, kEdit = 17 };
  struct Result {
    qz::qzppu* unit;  // null once the unit is gone
    std::string name;
    TextMatch match;
  };
  explicit GlobalSearch(ui::UiContext& ui);
  ~GlobalSearch() override;
  static GlobalSearch* open(ui::UiContext& ui);

  common::MsgCode findAll();
  // Replaces the matches of the selected result rows.
  common::MsgCode replaceSelected();
  // Replaces every match (after the user's yes).
  common::MsgCode replaceAll();
  common::MsgCode cancel() override;
  // Opens the editor on the units of the result rows, at their matches; a
  // unit gone stops with qzugs 2.
  common::MsgCode edit(std::span<const int> rows);
  common::MsgCode editSelected();
  ui::ProgramUnitEditor* editor() const { return editor_.get(); }
  const std::vector<Result>& results() const { return results_; }
  int replacements() const { return replaced_; }

 protected:
  void prepare() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;
  void freed() override {
    clearResults();
    unwatchNamespaces();
  }

 private:
  common::MsgCode run(bool replaceEvery, const std::vector<const Result*>* only);
  // Tells the user how many replacements were made.
  void acknowledgeReplaced();
  void clearResults();
  void showResults();
  void showTokens();
  std::vector<qz::qzppu*> chosenUnits();
  static common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  // Drops or relabels the row of a listed namespace that goes or is renamed.
  static common::MsgCode onNamespace(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  void unwatchNamespaces();
  // The listed namespaces (each watched while listed) and their rows' texts.
  std::vector<qz::qzpns*> namespaces_;
  std::vector<std::string> labels_;
  std::vector<Result> results_;
  int replaced_ = 0;
  std::unique_ptr<ui::ProgramUnitEditor> editor_;
};

}  // namespace dialogs
