#pragma once
// A record: named fields, at most one per name, kept in name order.

#include <cstddef>
#include <iterator>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "ebank/element.h"
#include "ebank/field.h"

namespace ebank {

// std::string's own order, byte-wise as unsigned values, compared in line:
// field names are short, and most pairs differ within the first bytes.
struct FieldNameLess {
    bool operator()(const std::string& a, const std::string& b) const noexcept {
        const std::size_t common = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < common; ++i) {
            if (a[i] != b[i]) {
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
            }
        }
        return a.size() < b.size();
    }
};

// Ordered by byte-wise comparison of the field names as unsigned values.
using MapField = std::map<std::string, Field, FieldNameLess>;

// Walks a row's fields in name order as (name, field) pairs, as a walk
// through a MapField would.
class FieldIterator {
public:
    using value_type = std::pair<const std::string&, const Field&>;
    using reference = value_type;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    struct pointer {
        value_type entry;
        const value_type* operator->() const { return &entry; }
    };

    FieldIterator() = default;
    explicit FieldIterator(std::vector<Field>::const_iterator at) : at_(at) {}

    reference operator*() const { return {at_->Name(), *at_}; }
    pointer operator->() const { return {**this}; }
    FieldIterator& operator++() {
        ++at_;
        return *this;
    }
    FieldIterator operator++(int) {
        FieldIterator before = *this;
        ++at_;
        return before;
    }
    bool operator==(const FieldIterator& other) const { return at_ == other.at_; }
    bool operator!=(const FieldIterator& other) const { return at_ != other.at_; }

private:
    std::vector<Field>::const_iterator at_;
};

class Row : public Element {
public:
    Row();
    Row(const Row&) = default;
    Row(Row&&) = default;
    // Copies fields and attributes; the target keeps its tag name and encoding.
    Row& operator=(const Row& other);

#ifdef EBANK_MAIN_PROGRAM
    // Reads the text as a single row; raises ET10057 when it cannot.
    explicit Row(const std::string& xmlText);
#endif

    // Stores a copy under the field's name, replacing a field of that name.
    void SetField(const Field& field);
    // The same, taking the field over.
    void SetField(Field&& field);
    // The field at that position in name order; an empty Field out of range.
    Field GetFieldAt(int index) const;
    // The named field; an empty Field when absent (nothing inserted).
    Field GetField(const std::string& name) const;
    bool HasField(const std::string& name) const;
    // Whether the row holds a field of that name with exactly that value.
    bool HasFieldValue(const Field& field) const;

    // The named field's value, inserted empty when absent. An empty name
    // raises ET10080 (GetValue) or ET10081 (FieldValue).
    std::string& GetValue(const std::string& name);
    std::string& FieldValue(const std::string& name);

    // Room for that many fields, so that a row filled one field at a time is
    // allocated once.
    void ReserveFields(std::size_t count) { fields_.reserve(count); }
    std::size_t FieldCount() const { return fields_.size(); }

    FieldIterator FieldsBegin() const { return FieldIterator(fields_.begin()); }
    FieldIterator FieldsEnd() const { return FieldIterator(fields_.end()); }

    // Empties attributes and fields; name and encoding stay.
    void Clear() override;
    // Raises ET10058 when the row cannot be written.
    std::string ToString() const override;

    // Same number of fields under the same names; values are not compared.
    bool SameFields(const Row& other) const;
    bool HasSameFields(const Row& other) const;

protected:
    // In name order, one per name, side by side: a row of a large document
    // costs its fields and one block. References into a field hold until a
    // field of a new name is added.
    std::vector<Field> fields_;
};

using VecRow = std::vector<Row>;

}  // namespace ebank
