#pragma once
// A combo box that keeps, beside its items, a key list and a text list: the
// windows fill it from a Row (key = field name, text = field value) and read
// back the key of the chosen item.

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "ebank/row.h"

class TZRXCustomComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString LinkSymbol READ LinkSymbol WRITE SetLinkSymbol)
    Q_PROPERTY(bool ShowKey READ ShowKey WRITE SetShowKey)

public:
    explicit TZRXCustomComboBox(QWidget* parent = nullptr);

    // Replaces keys, texts and items with the row's fields in name order.
    void Init(const ebank::Row& row);
    // Appends one entry.
    void AddItem(const QString& key, const QString& text);
    // Empties the edit text, the key list, the text list and the items.
    void ClearAll();

    // The key of the chosen item; "" when none is chosen.
    QString GetKey() const;
    // The text (without the key) of the chosen item; "" when none is chosen.
    QString GetText() const;
    const QStringList& KeyList() const { return keys_; }
    const QStringList& TextList() const { return texts_; }

    // Joins key and text in the shown item when ShowKey is set ("-" at first).
    QString LinkSymbol() const { return linkSymbol_; }
    void SetLinkSymbol(const QString& symbol) { linkSymbol_ = symbol; }
    bool ShowKey() const { return showKey_; }
    void SetShowKey(bool show) { showKey_ = show; }

    // The width of the drop-down list, which may be wider than the box.
    void SetDroppedWidth(int width);
    int DroppedWidth() const;
    // The widest item text in the box's font; 0 without items.
    int WidestItemWidth() const;

private:
    QString ItemCaption(const QString& key, const QString& text) const;

    QStringList keys_;
    QStringList texts_;
    QString linkSymbol_ = QStringLiteral("-");
    bool showKey_ = false;
};

class TZRXComboBox : public TZRXCustomComboBox {
    Q_OBJECT

public:
    explicit TZRXComboBox(QWidget* parent = nullptr) : TZRXCustomComboBox(parent) {}
};
