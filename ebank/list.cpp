/*
 * Holds rows in the order they were added and puts each addition through CanAddRow first.
 * SelectRows answers by two routes: matching every criterion narrows a working copy of the rows
 * field by field, while matching any tests each row in place. The three index accessors differ in
 * what they hand out and in the code they raise.
 */
#include "ebank/list.h"

#include <utility>

#include "ebank/document_text.h"
#include "ebank/exception.h"
#include "ebank/xml_reader.h"
#include "ebank/xml_writer.h"

namespace ebank {

List::List() {
    // Made with every message, as its stand-in for an absent list.
    static const Field shape = KeptNamed<Field>("list");
    ShareHeader(shape);
}

List::List(const std::string& xmlText) {
    ReadOrRaise(xmlText, *this, ParseListXml, "ET10052");
    // A readable document with another root gets this far, and is refused with a code of its own.
    if (Name() != "list") {
        throw TException("ET10100");
    }
}

List& List::operator=(const List& other) {
    if (this != &other) {
        CopyAttributes(other);
        // Copied whole: assigning row to row would keep the old rows' tags.
        VecRow rows(other.rows_);
        rows_.swap(rows);
    }
    return *this;
}

List& List::operator=(List&& other) {
    if (this != &other) {
        MoveAttributes(std::move(other));
        // Moving the vector hands over its storage instead of assigning row to row, so the rows
        // arrive with their own tags.
        rows_ = std::move(other.rows_);
    }
    return *this;
}

Row& List::GetRowRef(std::size_t index) {
    if (index >= rows_.size()) {
        throw TException("ET10104");
    }
    return rows_[index];
}

const Row& List::GetRowRefConst(std::size_t index) const {
    if (index >= rows_.size()) {
        throw TException("ET10116");
    }
    return rows_[index];
}

Row List::GetRow(std::size_t index) const {
    if (index >= rows_.size()) {
        throw TException("ET10111");
    }
    return rows_[index];
}

bool List::CanAddRow(const Row& row) const { return rows_.empty() || rows_.front().HasSameFields(row); }

void List::AddRow(const Row& row) {
    if (!CanAddRow(row)) {
        throw TException("ET10101");
    }
    rows_.push_back(row);
}

void List::AddRow(Row&& row) {
    if (!CanAddRow(row)) {
        throw TException("ET10101");
    }
    rows_.push_back(std::move(row));
}

void List::Clear() {
    Element::Clear();
    rows_.clear();
}

std::string List::ToString() const { return WriteOrRaise(*this, WriteListXml, "ET10053"); }

List List::SelectRows(const Row& criteria, bool matchAll) const {
    List selected;
    // Empty criteria select every row when matchAll is set and none otherwise.
    if (matchAll) {
        MapField criteriaFields(criteria.FieldsBegin(), criteria.FieldsEnd());
        selected.rows_ = FindRowsMatchingAll(criteriaFields);
    } else {
        for (const Row& row : rows_) {
            if (RowMatchesAny(row, criteria)) {
                selected.rows_.push_back(row);
            }
        }
    }
    return selected;
}

VecRow List::FilterRowsByValue(VecRow& rows, const std::string& name, const std::string& value) const {
    VecRow matching;
    for (Row& row : rows) {
        // A row lacking the field reads as "" here and so matches a criterion of ""; RowMatchesAny
        // inserts nothing and passes over such a row.
        if (row.FieldValue(name) == value) {
            matching.push_back(row);
        }
    }
    return matching;
}

VecRow List::FindRowsMatchingAll(const MapField& criteria) const {
    // The filter may insert fields into the rows it reads, so it works on a copy and rows_ stays
    // as it was. With rows A=1 B=2 and A=1 B=3, the criteria A=1 B=3 keep two rows, then one.
    VecRow remaining = rows_;
    for (const auto& [name, field] : criteria) {
        if (remaining.empty()) {
            break;
        }
        remaining = FilterRowsByValue(remaining, field.GetName(), field.GetValue());
    }
    return remaining;
}

bool List::RowMatchesAny(const Row& row, const Row& criteria) const {
    for (auto it = criteria.FieldsBegin(); it != criteria.FieldsEnd(); ++it) {
        if (row.HasFieldValue(it->second)) {
            return true;
        }
    }
    return false;
}

}  // namespace ebank
