// The work box: a modal progress window with a Stop button over work done
// in steps. Offscreen runs (and tests) decide through a script when Stop is
// pressed instead of showing the box.
#pragma once

#include <functional>
#include <string>

#include "toolkit/session.h"

namespace toolkit {

struct WorkBoxTexts {
  std::string title;
  std::string lines;  // what the work is, one line per fact
  std::string stop;   // the Stop button's label
};

// One piece of the work: the percentage done afterwards, or -1 when the
// work is complete.
using WorkStep = std::function<int()>;
// Answers true to press Stop before the next step (steps: those done).
using WorkBoxScript = std::function<bool(int steps)>;
void setWorkBoxScript(Session& s, WorkBoxScript script);

// Runs the steps until the work is complete (Ok) or Stop is pressed
// (Cancelled); the box shows the percentage meanwhile.
Status runWorkBox(Session& s, const WorkBoxTexts& texts, const WorkStep& step);

}  // namespace toolkit
