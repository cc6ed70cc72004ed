/*
 * Keeps a row's fields in a vector sorted by FieldNameLess, one field per name, and finds them by
 * binary search. Lookups by name and insertions go through LowerBound, so the order must hold at
 * all times; a field renamed in place could break it. GetField and HasField leave the row as it
 * is, while GetValue and FieldValue insert the field they miss.
 */
#include "ebank/row.h"

#include <algorithm>
#include <utility>

#include "ebank/document_text.h"
#include "ebank/exception.h"
#include "ebank/xml_writer.h"

namespace ebank {

namespace {

// The first field not ordered before that name.
template <typename Fields>
auto LowerBound(Fields& fields, const std::string& name) {
    return std::lower_bound(fields.begin(), fields.end(), name,
                            [](const Field& field, const std::string& key) { return FieldNameLess()(field.Name(), key); });
}

// Whether the field at the lower bound of that name has it.
bool Named(const Field& field, const std::string& name) { return !FieldNameLess()(name, field.Name()); }

template <typename Fields>
auto Find(Fields& fields, const std::string& name) {
    const auto it = LowerBound(fields, name);
    // The lower bound may be a later name: looking for "B" among "A" and "C" lands on "C", which
    // Named rejects.
    return it != fields.end() && Named(*it, name) ? it : fields.end();
}

template <typename Stored>
void Store(std::vector<Field>& fields, Stored&& field) {
    // The name is used for the search before the field is forwarded, since a field that has been
    // moved from may have lost it.
    const auto it = LowerBound(fields, field.Name());
    if (it != fields.end() && Named(*it, field.Name())) {
        *it = std::forward<Stored>(field);
    } else if (it == fields.end()) {
        // A document's fields come mostly in name order.
        fields.push_back(std::forward<Stored>(field));
    } else {
        // Inserting at the lower bound keeps the order: "C" goes between "B" and "D", and the
        // later fields shift by one.
        fields.insert(it, std::forward<Stored>(field));
    }
}

std::string& ValueInserting(std::vector<Field>& fields, const std::string& name, const char* emptyNameCode) {
    if (name.empty()) {
        throw TException(emptyNameCode);
    }
    auto it = LowerBound(fields, name);
    if (it == fields.end() || !Named(*it, name)) {
        // Inserting may move the whole vector to new storage, so the iterator is taken anew from
        // the result; the old one would dangle.
        it = fields.insert(it, Field(name, ""));
    }
    return it->GetValue();
}

}  // namespace

Row::Row() {
    // The one header every row made here starts with.
    static const Field shape = KeptNamed<Field>("row");
    ShareHeader(shape);
}

Row& Row::operator=(const Row& other) {
    if (this != &other) {
        CopyAttributes(other);
        fields_ = other.fields_;
    }
    return *this;
}

void Row::SetField(const Field& field) { Store(fields_, field); }

void Row::SetField(Field&& field) { Store(fields_, std::move(field)); }

Field Row::GetFieldAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) {
        return Field();
    }
    return fields_[static_cast<std::size_t>(index)];
}

Field Row::GetField(const std::string& name) const {
    const auto it = Find(fields_, name);
    return it == fields_.end() ? Field() : *it;
}

bool Row::HasField(const std::string& name) const { return Find(fields_, name) != fields_.end(); }

bool Row::HasFieldValue(const Field& field) const {
    const auto it = Find(fields_, field.Name());
    // An absent field never matches, not even when the value sought is empty, unlike a comparison
    // through FieldValue.
    return it != fields_.end() && it->GetValue() == field.GetValue();
}

std::string& Row::GetValue(const std::string& name) { return ValueInserting(fields_, name, "ET10080"); }

std::string& Row::FieldValue(const std::string& name) { return ValueInserting(fields_, name, "ET10081"); }

void Row::Clear() {
    Element::Clear();
    fields_.clear();
}

std::string Row::ToString() const { return WriteOrRaise(*this, WriteRowXml, "ET10058"); }

bool Row::SameFields(const Row& other) const {
    // Both rows are in the same name order, so one walk through both
    // compares the name sets.
    return std::equal(fields_.begin(), fields_.end(), other.fields_.begin(), other.fields_.end());
}

bool Row::HasSameFields(const Row& other) const { return SameFields(other); }

}  // namespace ebank
