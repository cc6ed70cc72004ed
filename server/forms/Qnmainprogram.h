#pragma once
// The run of QnServer: the application object, the main window over the
// program's backend and windows, and the orderly end on the system's end
// signals. `created` runs before the start-up, `started` once the window is
// up, before the event loop (tests watch and drive the windows from them).
// Returns the program's exit status, 0 (an end that overran its limit exits
// with TQnOrderlyEnd::kOverrunStatus instead).

#include <functional>

class TfrmQnMain;

int RunMainProgram(int argc, char** argv, const std::function<void(TfrmQnMain&)>& started = {},
                   const std::function<void(TfrmQnMain&)>& created = {});
