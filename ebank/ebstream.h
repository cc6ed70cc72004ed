#pragma once
// The message: top-level fields by name, top-level rows in order, and lists
// keyed by their "name" attribute.

#include <map>
#include <string>
#include <vector>

#include "ebank/element.h"
#include "ebank/field.h"
#include "ebank/list.h"
#include "ebank/row.h"

namespace ebank {

// Ordered by byte-wise comparison of the list names as unsigned values.
using MapList = std::map<std::string, List>;

class EBStream;
bool WriteEBStreamXml(const EBStream& stream, std::string& text);

class EBStream : public Element {
public:
    EBStream();
    // Reads the text as a message, whatever its root's name; raises ET10016
    // when it cannot.
    explicit EBStream(const std::string& xmlText);
    // Reads a reply of the bank, which has acted already, so that its status
    // is kept: a shape with no place in a message is read with one working
    // row, list and field reused throughout, losing a part, and an attribute with a namespace
    // prefix is left out; `dropped` describes each. Raises ET10016 when the
    // text is no message at all.
    static EBStream ReadBankReply(const std::string& xmlText, std::vector<std::string>& dropped);
    EBStream(const EBStream&) = default;
    EBStream(EBStream&&) = default;
    // Copies fields, rows, lists and attributes; the target keeps its tag
    // name and encoding.
    EBStream& operator=(const EBStream& other);

    MapField GetFields() const;
    // The named field; an empty Field when absent (nothing is stored).
    Field GetField(const std::string& name) const;
    // The named field's value; "" when absent.
    std::string GetValue(const std::string& name) const;
    void SetField(const std::string& name, const std::string& value);
    // Stores a copy under the field's name, replacing a field of that name.
    void AddField(const Field& field);
    void AddField(Field&& field);
    void AddFields(const Row& row);

    int GetRowCount() const;
    // Raises ET10040 for an index out of range.
    Row GetRow(int index) const;
    // Renames the given row "row", then appends a copy.
    void AddRow(Row& row);
    // The same, taking the row over.
    void AddRow(Row&& row);

    bool HasList(const std::string& name) const;
    // Every stored list, keyed by its name, in name order.
    const MapList& GetLists() const { return lists_; }
    // The stored list of that name, or an empty list named "list".
    const List& GetList(const std::string& name) const;
    // Names the list "list" and its rows "row", then stores a copy under its
    // "name" attribute; raises ET10043 (nothing stored) when that is empty.
    void AddList(List& list);
    // The same, taking the list's rows and attributes over.
    void AddList(List&& list);

#ifdef EBANK_MAIN_PROGRAM
    // A new row ("row", no attributes) holding a copy of every top-level field.
    Row GetFieldsRow() const;
#endif

    // Raises ET10017 when the message cannot be written.
    std::string ToString() const override;
    // Empties fields, rows and lists; attributes, name and encoding stay.
    void Clear() override;

private:
    friend bool WriteEBStreamXml(const EBStream& stream, std::string& text);

    List emptyList_;
    MapField fields_;
    VecRow rows_;
    MapList lists_;
};

}  // namespace ebank
