#pragma once
// TDetecter: the USB-key monitor. The key is what the operator signed on
// with; here it counts as present while every watched path exists (the
// windows watch the files of the certificate they offer, or a device path of
// the installation). Once switched on, the monitor looks at the paths every
// poll interval and reports a change: OnPlugIn when the key appears, OnPullOut
// when it goes. Its state when switched on is the starting point, not a
// change. The certificate filter is kept for the windows that set it; the
// presence test does not read certificates.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <string>
#include <vector>

class TDetecter : public QObject {
    Q_OBJECT

public:
    explicit TDetecter(QObject* parent = nullptr);

    // 1 switches monitoring on, anything else off.
    void set_MonitorUsbkey(int monitor);
    // The poll interval in milliseconds (at least 1).
    void set_TimerFrequency(int milliseconds);
    void set_CertificateFilter(const QString& filter);

    void SetWatchedPaths(const QStringList& paths);
    void SetWatchedPaths(const std::vector<std::string>& paths);
    const QStringList& WatchedPaths() const { return paths_; }

    bool Monitoring() const { return monitoring_; }
    int TimerFrequency() const { return timer_.interval(); }
    const QString& CertificateFilter() const { return filter_; }
    // The state the monitor saw last.
    bool KeyPresent() const { return present_; }
    // Whether every watched path exists now (true when none is watched).
    bool WatchedPathsExist() const;

public slots:
    // One look at the paths; reports a change while monitoring.
    void Poll();

signals:
    void OnPlugIn();
    void OnPullOut();

private:
    QTimer timer_;
    QStringList paths_;
    QString filter_;
    bool monitoring_ = false;
    bool present_ = false;
};
