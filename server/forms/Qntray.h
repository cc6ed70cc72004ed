#pragma once
// Whether the desktop offers a notification area for the tray icon. Many
// desktops have none; a window that would go to the tray is then only
// minimised, so the operator can still reach it.

#include <functional>

// The desktop's answer, or the one a test put in its place.
bool TrayAvailable();
// Replaces the desktop's answer; an empty function restores it.
void SetTrayAvailabilityCheck(std::function<bool()> check);
