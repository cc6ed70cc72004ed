#pragma once
// The run of QnServer: the application object, the main window over the
// program's backend and windows, and the orderly end on the system's end
// signals. `created` runs before the start-up (after the offscreen rule, so
// that a test may see the warnings offscreen too), `started` once the window is
// up, before the event loop (tests watch and drive the windows from them).
// Returns the program's exit status: 0, or 3 offscreen when the listener
// could not start (an end that overran its limit exits with
// TQnOrderlyEnd::kOverrunStatus instead).

#include <functional>

class TfrmQnMain;

int RunMainProgram(int argc, char** argv, const std::function<void(TfrmQnMain&)>& started = {},
                   const std::function<void(TfrmQnMain&)>& created = {});
