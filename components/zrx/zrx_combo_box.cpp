/*
 * Keeps the key list, the text list and the shown items in step, so that one index addresses all
 * three. Init empties them and refills them through AddItem, and GetKey and GetText look up the
 * current index in the lists. Items inserted or removed through QComboBox's own functions bypass
 * the lists and break that match.
 */
#include "components/zrx/zrx_combo_box.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QFontMetrics>

TZRXCustomComboBox::TZRXCustomComboBox(QWidget* parent) : QComboBox(parent) {}

void TZRXCustomComboBox::Init(const ebank::Row& row) {
    ClearAll();
    for (auto field = row.FieldsBegin(); field != row.FieldsEnd(); ++field) {
        AddItem(QString::fromStdString(field->first), QString::fromStdString(field->second.GetValue()));
    }
}

void TZRXCustomComboBox::AddItem(const QString& key, const QString& text) {
    keys_.append(key);
    texts_.append(text);
    // The caption is fixed here, so ShowKey and LinkSymbol must be set before filling. Key "01"
    // and text "Main" show as "01-Main" with ShowKey set.
    addItem(ItemCaption(key, text));
}

void TZRXCustomComboBox::ClearAll() {
    keys_.clear();
    texts_.clear();
    clear();
    if (isEditable()) clearEditText();
}

QString TZRXCustomComboBox::GetKey() const {
    const int index = currentIndex();
    // The index is -1 when nothing is chosen.
    return index >= 0 && index < keys_.size() ? keys_.at(index) : QString();
}

QString TZRXCustomComboBox::GetText() const {
    const int index = currentIndex();
    return index >= 0 && index < texts_.size() ? texts_.at(index) : QString();
}

void TZRXCustomComboBox::SetDroppedWidth(int width) { view()->setMinimumWidth(width); }

int TZRXCustomComboBox::DroppedWidth() const { return view()->minimumWidth(); }

int TZRXCustomComboBox::WidestItemWidth() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    // Measures the text alone, without the list's margins or scroll bar.
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    return widest;
}

QString TZRXCustomComboBox::ItemCaption(const QString& key, const QString& text) const {
    return showKey_ ? key + linkSymbol_ + text : text;
}
