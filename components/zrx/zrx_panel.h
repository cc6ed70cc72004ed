#pragma once
// A plain panel that groups controls.

#include <QFrame>

class TZRXPanel : public QFrame {
    Q_OBJECT

public:
    explicit TZRXPanel(QWidget* parent = nullptr) : QFrame(parent) { setFrameShape(QFrame::StyledPanel); }
};
