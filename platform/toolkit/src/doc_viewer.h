// A window showing one HTML document whose topics are its anchors: links to
// topics move the view, any other link reaches the window's handlers as
// LinkFollowed with the link in the event's text. The help viewer and the
// cue-card viewer are such windows.
#pragma once

#include <string_view>

#include "session_impl.h"

namespace toolkit {

// Reads the file and makes the (hidden) window; a null handle when the file
// cannot be read.
Window makeDocumentWindow(Session::Impl& s, std::string_view file, std::string_view name,
                          std::string_view title);
// Scrolls to the topic: NothingShown when the document lacks it (nothing
// moves), StaleHandle for a window gone or of another kind.
Status showDocumentTopic(Session& s, Window w, std::string_view topic);

}  // namespace toolkit
