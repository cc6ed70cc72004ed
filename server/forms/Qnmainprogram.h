#pragma once
// The run of QnServer: the application object, the main window over the
// program's backend and windows, and the orderly end on the system's end
// signals. `started` runs once the window is up, before the event loop
// (tests drive the windows from it). Returns the program's exit status: 0,
// or 3 offscreen when the listener could not start.

#include <functional>

class TfrmQnMain;

int RunMainProgram(int argc, char** argv, const std::function<void(TfrmQnMain&)>& started = {});
