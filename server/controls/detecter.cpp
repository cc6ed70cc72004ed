/*
 * Polls the watched paths on a timer and signals when their combined presence changes. The last
 * state seen is the baseline for each comparison, and it is taken afresh when monitoring starts or
 * the paths change.
 */
#include "server/controls/detecter.h"

#include <QFileInfo>

#include <algorithm>

TDetecter::TDetecter(QObject* parent) : QObject(parent) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TDetecter::Poll);
}

void TDetecter::set_MonitorUsbkey(int monitor) {
    const bool on = monitor == 1;
    // Switching on twice must not renew the baseline, or a change since the last poll would go
    // unreported.
    if (on == monitoring_) return;
    monitoring_ = on;
    if (on) {
        present_ = WatchedPathsExist();
        timer_.start();
    } else {
        timer_.stop();
    }
}

void TDetecter::set_TimerFrequency(int milliseconds) { timer_.setInterval(std::max(1, milliseconds)); }

void TDetecter::set_CertificateFilter(const QString& filter) { filter_ = filter; }

void TDetecter::SetWatchedPaths(const QStringList& paths) {
    paths_ = paths;
    if (monitoring_) present_ = WatchedPathsExist();
}

void TDetecter::SetWatchedPaths(const std::vector<std::string>& paths) {
    QStringList list;
    for (const std::string& path : paths) list.append(QString::fromStdString(path));
    SetWatchedPaths(list);
}

bool TDetecter::WatchedPathsExist() const {
    return std::all_of(paths_.begin(), paths_.end(), [](const QString& path) { return QFileInfo::exists(path); });
}

void TDetecter::Poll() {
    if (!monitoring_) return;
    const bool present = WatchedPathsExist();
    if (present == present_) return;
    // Stored before the signal, so a slot that asks KeyPresent or polls again sees the new state.
    present_ = present;
    if (present) {
        emit OnPlugIn();
    } else {
        emit OnPullOut();
    }
}
