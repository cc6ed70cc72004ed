#pragma once
// Keeping a window's whole frame, title bar included, on the available area
// of its screen: the window manager adds the frame after the first show, so
// the place is checked again once the frame is known.

class QWidget;

// Moves (and where it cannot fit, shrinks) a normal top-level window so that
// its frame lies on the available area of its screen. A window not yet
// framed counts with an estimate of the title bar. Minimised, maximised and
// full-screen windows are left to the window system.
// True when the window was in place already (nothing was changed).
bool KeepFrameOnScreen(QWidget& window);
