#pragma once
// A table: rows in order, every row with the same field names as the first.

#include <cstddef>
#include <string>

#include "ebank/element.h"
#include "ebank/row.h"

namespace ebank {

class List : public Element {
public:
    List();
    // Reads the text as a list; raises ET10052 when it cannot, ET10100 when
    // its root is not "list".
    explicit List(const std::string& xmlText);
    List(const List&) = default;
    List(List&&) = default;
    // Copies rows and attributes; the target keeps its tag name and encoding.
    List& operator=(const List& other);
    // Takes the rows and attributes over; the target keeps its tag name and encoding.
    List& operator=(List&& other);

    std::size_t GetRowCount() const { return rows_.size(); }
    // Index checks: ET10104, ET10116 and ET10111 respectively.
    Row& GetRowRef(std::size_t index);
    const Row& GetRowRefConst(std::size_t index) const;
    Row GetRow(std::size_t index) const;

    // True for an empty list, or a row with the first row's field names.
    bool CanAddRow(const Row& row) const;
    // Appends a copy; raises ET10101 when CanAddRow is false.
    void AddRow(const Row& row);
    // The same, taking the row over (the row is left as it was when refused).
    void AddRow(Row&& row);

    // Empties attributes and rows; name and encoding stay.
    void Clear() override;
    // Raises ET10053 when the list cannot be written.
    std::string ToString() const override;

    // A new list ("list", "UTF-8", no attributes) of the rows matching every
    // criteria field (matchAll) or at least one of them.
    List SelectRows(const Row& criteria, bool matchAll) const;
    // The rows whose named field has exactly that value. Reads through
    // Row::FieldValue, so rows lacking the field get it inserted empty.
    VecRow FilterRowsByValue(VecRow& rows, const std::string& name, const std::string& value) const;
    VecRow FindRowsMatchingAll(const MapField& criteria) const;
    bool RowMatchesAny(const Row& row, const Row& criteria) const;

protected:
    VecRow rows_;
};

}  // namespace ebank
