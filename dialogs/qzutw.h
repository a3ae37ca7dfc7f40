// The object type wizard: a new object type (attributes, methods, a default
// purity pragma) or collection type (nested table or VARRAY of one element
// datatype) of a schema owner, defined in a type record of the owner's
// type list and finished by running its CREATE TYPE statement on the
// database. A valid object type with methods then gets a new body made of
// method skeletons, opened in the stored-unit editor; a record that never
// reached the database is dropped when the wizard ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/qzudt.h"
#include "dialogs/qzunu.h"
#include "dialogs/qzutwpic.h"
#include "toolkit/session.h"

namespace qz {
struct qzpat;
struct qzptm;
struct qzpso;
struct qzptd;
class qzpow;
}  // namespace qz
namespace ui { class UiContext; }

namespace dialogs {

inline constexpr common::MsgCode kTwNoName = common::msgcode("qzutw", 2);
inline constexpr common::MsgCode kTwNotCreated = common::msgcode("qzutw", 3);
inline constexpr common::MsgCode kTwNoType = common::msgcode("qzutw", 4);

// Pages.
enum : int { kTwWelcome = 0, kTwName = 1, kTwAttributes = 2, kTwMethods = 3, kTwCollection = 4, kTwReview = 5 };

class TypeWizard {
 public:
  TypeWizard(ui::UiContext& ui, qz::qzpow* owner);
  ~TypeWizard();
  TypeWizard(const TypeWizard&) = delete;
  TypeWizard& operator=(const TypeWizard&) = delete;

  // Runs the wizard for the owner (none: the connected user's) and returns
  // once it was finished or cancelled: 0, or the error pending.
  static common::MsgCode open(ui::UiContext& ui, qz::qzpow* owner = nullptr,
                              std::function<void(const CreatedUnit&)> openStored = {});
  // The wizard running in the context, or null (for the dialogs it opens).
  static TypeWizard* running(ui::UiContext& ui);

  toolkit::Window window() const { return window_; }
  toolkit::Control view(std::string_view name) const;
  // The type being defined; null before page 1 was left.
  qz::qzpso* type() const;
  qz::qzpow* owner() const { return owner_; }

  // What the attribute, method and options dialogs change.
  void addAttribute(qz::qzpat a);
  void addMethod(qz::qzptm m);
  void setDefaultPurity(std::uint32_t bits);

  // The CREATE TYPE text the review page shows.
  std::string review() const;
  // Where finish opens the unit it leads to.
  std::function<void(const CreatedUnit&)> openStored;

 private:
  common::MsgCode run();
  void handle(toolkit::Event& e);
  bool leave(int page, int target);
  void enter(int page);
  // The page's title and picture (a collection's review page has its own).
  void showTitleAndPicture(int page);
  bool leaveName();
  bool leaveCollection();
  common::MsgCode finish();
  void flow(bool object);
  void refreshLists();
  // A drag in the attribute or method list ended: the dragged element moves.
  void dropRow(std::string_view list);
  void reset();
  void buttonPressed(toolkit::Control b);
  int selectedRow(std::string_view list) const;
  SizeControls elementSizes() const;

  ui::UiContext& ui_;
  qz::qzpow* owner_;
  toolkit::Window window_;
  std::unique_ptr<DatatypeChooser> element_;
  std::string typeName_;
  bool haveType_ = false;
  bool finished_ = false;
  int dragRow_ = -1;  // the row the last drag picked up
  WizardPicture picture_;
  // The picture shown (for tests and screenshots).
 public:
  const WizardPicture& picture() const { return picture_; }
};

}  // namespace dialogs
