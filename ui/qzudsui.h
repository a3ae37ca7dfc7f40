// The debugger-UI session's toolkit side: its signal is the toolkit's
// signal (raised from the Java listener thread, handled in the event loop).
#pragma once

#include <functional>
#include <memory>

#include "javaui/qzudsqueue.h"

namespace ui {

// Made on the UI thread.
std::unique_ptr<qz::qzudssignal> qzudsmakesignal(std::function<void()> handler);

}  // namespace ui
