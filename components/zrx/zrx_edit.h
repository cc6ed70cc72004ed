#pragma once
// A single-line edit; its maximum length counts characters.

#include <QLineEdit>

class TZRXEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TZRXEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
};
