// QnServer: the main program. It normally sits in the notification area;
// everything starts while the main window is created.

#include <cstdio>
#include <optional>
#include <string>

#include "platform/version_note.h"
#include "server/forms/Qnmainprogram.h"
#include "server/forms/Qnunattended.h"

// The about box reads the program's version from this file.
QN_DEFINE_VERSION_NOTE(QN_PROGRAM_VERSION_TEXT);

int main(int argc, char** argv) {
    std::optional<UnattendedSignOn> signOn;
    std::string error;
    if (!ReadUnattendedSignOnOption(argc, argv, signOn, error)) {
        std::fprintf(stderr, "QnServer: %s\n", error.c_str());
        return 2;
    }
    if (!signOn) return RunMainProgram(argc, argv);
    return RunMainProgram(argc, argv, [&signOn](TfrmQnMain& window) { StartUnattendedSignOn(window, std::move(*signOn)); });
}
