#pragma once
// A transparent label that reports a click (the windows use it as a link).

#include <QLabel>

class TZRXLabel : public QLabel {
    Q_OBJECT

public:
    explicit TZRXLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
