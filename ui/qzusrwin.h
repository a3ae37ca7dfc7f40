// The find-and-replace window: searches the active source editor for a
// text or a regular expression, selects the match, replaces it or every
// match, and offers to go on from the beginning. In its unit mode it walks
// the program units of a namespace, opening each in the program-unit editor
// and searching it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/qzuwn.h"
#include "ui/qzusr.h"

namespace qz { class qzppu; }

namespace ui {

inline constexpr common::MsgCode kSrNoEditor = common::msgcode("qzusr", 2);
inline constexpr common::MsgCode kSrNotText = common::msgcode("qzusr", 3);
inline constexpr common::MsgCode kSrNoSearcher = common::msgcode("qzusr", 4);
inline constexpr common::MsgCode kSrEmpty = common::msgcode("qzusr", 5);
inline constexpr common::MsgCode kSrBadPattern = common::msgcode("qzusr", 6);

class FindReplaceWindow : public dialogs::Dialog {
 public:
  enum : int { kPattern = 1, kReplacement = 3, kRegex = 4, kCase = 5, kFind = 6, kReplace = 7, kReplaceAll = 8,
               kClose = 9, kHelp = 10 };
  enum class Operation { find = 1, replace = 2, replaceAll = 3 };
  // Gives the first unit for null, else the unit after the given one; null
  // at the end.
  using NextUnit = std::function<qz::qzppu*(UiContext&, qz::qzppu* after)>;
  // What the last step did.
  enum class Result { notFound = 1, found = 0, replaced = 3, failed = 2 };

  static const dialogs::ModuleInfo kInfo;
  explicit FindReplaceWindow(UiContext& ui) : Dialog(ui, kInfo) {}

  // Opens (or raises) the window; unitMode walks program units. The modal
  // variant is a window of its own ("qzusr_modal").
  static FindReplaceWindow* open(UiContext& ui, bool unitMode = false, bool modal = false);
  static FindReplaceWindow* find(UiContext& ui, bool modal = false);

  void setUnitMode(bool on);
  bool unitMode() const { return unitMode_; }
  // Replaces the default walk (the units of the starting unit's namespace).
  void setNextUnit(NextUnit next) { next_ = std::move(next); }

  // One press of Find, Replace or Replace All: 0 or the newest error.
  common::MsgCode execute(Operation op);
  // The number of replacements the last Replace All made.
  std::size_t replacedCount() const { return replaced_; }
  qz::qzppu* currentUnit() const { return unit_; }
  // Enables Find, Replace and Replace All for the active editor.
  void updateButtons();

 protected:
  void prepare() override;
  void prepareOpen() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;

 private:
  struct Target {
    toolkit::Control view;
    std::string text;
    std::size_t selectionStart = 0, selectionEnd = 0;
    bool editable = false;
  };
  bool readTarget(Target& t);
  Result step(Operation op, const SearchOptions& o, Target& t, std::size_t start);
  // Wraps to the beginning when the user agrees; the result of the search.
  Result wrap(Operation op, const SearchOptions& o, Target& t, std::size_t start, Result r);
  // Goes on in the units after the current one while the user agrees.
  void nextUnits(Operation op, const SearchOptions& o);
  bool openUnit(qz::qzppu& unit);
  qz::qzppu* nextUnit(qz::qzppu* after);
  void buildUnitList(qz::qzppu& start);
  int ask(std::string_view alert);
  void focusPattern();

  bool unitMode_ = false;
  bool restart_ = true;
  NextUnit next_;
  toolkit::Control lastView_;
  qz::qzppu* unit_ = nullptr;
  std::vector<qz::qzppu*> units_;
  std::size_t replaced_ = 0;
};

}  // namespace ui
