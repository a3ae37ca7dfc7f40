// The windowed host's body: the toolkit session, the layouts, the main and
// interpreter windows and the event loop.
#pragma once

namespace ui {

// Runs the windowed environment. "--screenshot DIR" saves every open window
// as DIR/<window name>.png and returns instead of entering the loop;
// "--no-splash" starts without the splash.
// Returns the process exit code.
int runIde(int argc, char** argv);

}  // namespace ui
