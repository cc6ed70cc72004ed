#pragma once
// The token tools of the two token makers the password window carries. The
// windows only place them and hide them when shown; the tools would set up a
// hardware token, which this installation does without, so they are empty
// widgets under the designed names, ready to take a token backend.

#include <QWidget>

class TInit_Tool : public QWidget {
    Q_OBJECT

public:
    explicit TInit_Tool(QWidget* parent = nullptr) : QWidget(parent) {}
};

class TInit_Tool_gd : public TInit_Tool {
    Q_OBJECT

public:
    explicit TInit_Tool_gd(QWidget* parent = nullptr) : TInit_Tool(parent) {}
};

class TInit_Tool_ft : public TInit_Tool {
    Q_OBJECT

public:
    explicit TInit_Tool_ft(QWidget* parent = nullptr) : TInit_Tool(parent) {}
};
