// Values of the plain controls of a layout: fields, multi-line texts and
// labels (their text), check boxes and radio buttons (their state), lists and
// poplists (their items and selection). A handle of another kind answers
// Status::WrongKind; a stale one Status::StaleHandle.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/session.h"

namespace toolkit::controls {

Status text(const Session& s, Control v, std::string& out);
Status setText(Session& s, Control v, std::string_view text);
// Puts text into a field at the start of its selection (or at its caret),
// replacing nothing; the caret goes after it.
Status insertText(Session& s, Control v, std::string_view text);
// Gives the control the keyboard focus and, for a field, selects its text.
Status focusSelect(Session& s, Control v);

// Makes a push button the window's default one (Enter presses it) or not.
Status setDefaultButton(Session& s, Control v, bool on);

Status checked(const Session& s, Control v, bool& on);
Status setChecked(Session& s, Control v, bool on);

// Lists and poplists. Selected rows in order; setSelected replaces the
// selection (a row outside the list answers Status::BadValue).
Status setItems(Session& s, Control v, std::span<const std::string> items);
Status items(const Session& s, Control v, std::vector<std::string>& out);
Status selected(const Session& s, Control v, std::vector<int>& rows);
Status setSelected(Session& s, Control v, std::span<const int> rows);

// The two events of a drag in a list (a view event, no words): it starts
// with the row dragged selected, it ends with the row dropped on selected.
inline constexpr EventCode kDragStarted = static_cast<EventCode>(0x1092);
inline constexpr EventCode kDragEnded = static_cast<EventCode>(0x1086);

// Drags a row of a list (made with "drag = 1") onto another, as the pointer
// does: the dragged row selected, DragStarted, the row dropped on
// selected, DragEnded. The rows themselves are the handler's to move.
Status dragRow(Session& s, Control v, int from, int to);
// Tabs: the index of the page shown.
Status currentTab(const Session& s, Control v, int& index);
Status setCurrentTab(Session& s, Control v, int index);

}  // namespace toolkit::controls
