#pragma once
// TTextEdit: the secure edit the password windows place and keep hidden;
// their password controls take its place and size. It masks what it holds
// and is only ever emptied by the windows.

#include <QLineEdit>
#include <QString>

class TTextEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TTextEdit(QWidget* parent = nullptr) : QLineEdit(parent) {
        setEchoMode(QLineEdit::Password);
        setContextMenuPolicy(Qt::NoContextMenu);
    }

    // The set-text method of the control.
    void SetText(const QString& text) { setText(text); }
};
