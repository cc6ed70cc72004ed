#include "server/forms/Qnscreenplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Until the window manager framed the window: a title bar of about this
// many logical pixels, so the first place already leaves room for it.
constexpr int kTitleEstimate = 32;
constexpr int kBorderEstimate = 4;

int Clamped(int start, int length, int areaStart, int areaLength) {
    if (length >= areaLength) return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

bool KeepFrameOnScreen(QWidget& window) {
    if (!window.isWindow() || (window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return true;
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return true;
    const QRect area = screen->availableGeometry();
    const QRect client = window.geometry();
    QRect frame = window.frameGeometry();
    const bool framed = frame != client;
    // Frame widths around the client area.
    const int left = framed ? client.left() - frame.left() : kBorderEstimate;
    const int top = framed ? client.top() - frame.top() : kTitleEstimate;
    const int right = framed ? frame.right() - client.right() : kBorderEstimate;
    const int bottom = framed ? frame.bottom() - client.bottom() : kBorderEstimate;

    QSize size = client.size();
    const QSize room(area.width() - left - right, area.height() - top - bottom);
    bool inPlace = true;
    if (size.width() > room.width() || size.height() > room.height()) {
        size = size.boundedTo(room).expandedTo(window.minimumSize());
        inPlace = size == client.size();
        window.resize(size);
    }
    const int outerWidth = size.width() + left + right;
    const int outerHeight = size.height() + top + bottom;
    const int frameX = client.left() - left;
    const int frameY = client.top() - top;
    const int x = Clamped(frameX, outerWidth, area.left(), area.width());
    const int y = Clamped(frameY, outerHeight, area.top(), area.height());
    if (x == frameX && y == frameY) return inPlace;
    // Placed by its client area: a frame-inclusive move asked for before
    // the manager framed the window may be taken as the client's place,
    // which puts the title bar above the screen.
    window.setGeometry(x + left, y + top, size.width(), size.height());
    return false;
}
