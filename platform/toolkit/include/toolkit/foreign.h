// Views that host a window of another toolkit in this process ("foreign"
// views of a layout): the other toolkit makes its window a child of the
// view's native window, and the view reports its size changes (Resized,
// width in word2, height in word3) so that the hosted window can follow.
#pragma once

#include <cstdint>

#include "toolkit/session.h"

namespace toolkit::foreign {

// Whether the window system lets another toolkit in this process put its
// windows inside ours (X11); offscreen and Wayland sessions cannot.
bool available();
// The size the view asks for: the window's first show fits it.
Status setPreferredSize(Session& s, Control view, int width, int height);
// The view's present size.
Status size(Session& s, Control view, int& width, int& height);
// The native window id of the view, known to the window system when this
// returns (another connection may use it at once); 0 and WrongKind for a
// view that is no foreign view, NotFound where hosting is not available.
Status nativeId(Session& s, Control view, std::uint64_t& id);
// A window shown as a dialog, and modal to the application.
Status setDialog(Session& s, Window w, bool dialog, bool modal);

}  // namespace toolkit::foreign
