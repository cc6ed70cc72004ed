// QnServer: the main program. It normally sits in the notification area;
// everything starts while the main window is created.

#include "server/forms/Qnmainprogram.h"

int main(int argc, char** argv) { return RunMainProgram(argc, argv); }
