#pragma once
// Small utilities of the main program: the proxy text form, the action of a
// message, the per-thread COM pairing and the program folder.

#include <string>

#include "ebank/row.h"

// "ProxyIp:ProxyPort;ProxyUser;ProxyPassword;" of the row; absent fields
// count as empty.
std::string ProxyToString(const ebank::Row& proxy);
// The row of a proxy text ("NONE" or the form above). Without a ":" after
// the first character the row stays empty; the parts read so far are kept
// when a ";" is missing.
ebank::Row ProxyFromString(const std::string& proxy);

// The value of the message's field "action", "" when absent; a text that is
// not a message throws (ET10016).
std::string GetMessageAction(const std::string& message);

// Counts one COM initialisation of the calling thread; true when it is the
// thread's first.
bool ComInit(bool multithreaded);
void ComUninit();

// The program's folder, ending with "/".
std::string GetExeFolder();
