// QnServer: the main program. It normally sits in the notification area;
// everything starts while the main window is created.

#include "platform/version_note.h"
#include "server/forms/Qnmainprogram.h"

// The about box reads the program's version from this file.
QN_DEFINE_VERSION_NOTE(QN_PROGRAM_VERSION_TEXT);

int main(int argc, char** argv) { return RunMainProgram(argc, argv); }
