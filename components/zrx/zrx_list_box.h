#pragma once
// A multi-select list box whose lines are added, counted, read by index,
// cleared and deleted when selected.

#include <QListWidget>
#include <QString>

class TZRXListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TZRXListBox(QWidget* parent = nullptr);

    void AddLine(const QString& line);
    int LineCount() const { return count(); }
    // The line at the index; "" outside the list.
    QString Line(int index) const;
    void ClearLines() { clear(); }
    int SelectedCount() const;
    // Deletes every selected line; the number deleted.
    int DeleteSelected();
};
