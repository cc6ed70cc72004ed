/*
 * Lets callers handle a QListWidget by line text and index instead of by item objects.
 */
#include "components/zrx/zrx_list_box.h"

TZRXListBox::TZRXListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TZRXListBox::AddLine(const QString& line) { addItem(line); }

QString TZRXListBox::Line(int index) const {
    const QListWidgetItem* line = item(index);
    return line != nullptr ? line->text() : QString();
}

int TZRXListBox::SelectedCount() const { return static_cast<int>(selectedItems().size()); }

int TZRXListBox::DeleteSelected() {
    const QList<QListWidgetItem*> selected = selectedItems();
    // takeItem only detaches the item, so it is deleted here; its row is looked up each time
    // because removals shift later rows.
    for (QListWidgetItem* line : selected) delete takeItem(row(line));
    return static_cast<int>(selected.size());
}
