/*
 * Keeps a record's fields in a map keyed by field name, so storing a name twice replaces the first
 * field. Reading comes in two kinds: GetField, GetFieldAt, HasField and HasFieldValue leave the
 * row alone, while GetValue and FieldValue go through ValueInserting and may add a field. List
 * relies on the field comparison here to decide which rows it takes in.
 */
#include "ebank/row.h"

#include <algorithm>
#include <utility>

#include "ebank/document_text.h"
#include "ebank/exception.h"
#include "ebank/xml_writer.h"

namespace ebank {

Row::Row() { name_ = "row"; }

// The name is left out on purpose of the copy: a row stored under another tag keeps that tag when
// assigned to.
Row& Row::operator=(const Row& other) {
    if (this != &other) {
        attributes_ = other.attributes_;
        fields_ = other.fields_;
    }
    return *this;
}

void Row::SetField(const Field& field) { fields_[field.GetName()] = field; }

void Row::SetField(Field&& field) {
    // One descent of the tree; the field is moved only once its place is known.
    auto [it, inserted] = fields_.try_emplace(field.Name(), std::move(field));
    // try_emplace leaves its argument unmoved when the key exists, so the field is still whole for
    // this assignment.
    if (!inserted) {
        it->second = std::move(field);
    }
}

Field Row::GetFieldAt(int index) const {
    // The sign is tested first, because a negative index would turn into a huge unsigned value in
    // the cast.
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) {
        return Field();
    }
    auto it = fields_.begin();
    // Map iterators move step by step, so the cost grows with the index; use the iterators to walk
    // all fields.
    std::advance(it, index);
    return it->second;
}

Field Row::GetField(const std::string& name) const {
    const auto it = fields_.find(name);
    return it == fields_.end() ? Field() : it->second;
}

bool Row::HasField(const std::string& name) const { return fields_.count(name) != 0; }

bool Row::HasFieldValue(const Field& field) const {
    const auto it = fields_.find(field.GetName());
    return it != fields_.end() && it->second.GetValue() == field.GetValue();
}

namespace {

// The caller gets a reference into the map and can write through it. Adding other fields does not
// invalidate it, but removing the field or clearing the row does.
std::string& ValueInserting(MapField& fields, const std::string& name, const char* emptyNameCode) {
    if (name.empty()) {
        throw TException(emptyNameCode);
    }
    auto it = fields.find(name);
    if (it == fields.end()) {
        it = fields.emplace(name, Field(name, "")).first;
    }
    return it->second.GetValue();
}

}  // namespace

std::string& Row::GetValue(const std::string& name) { return ValueInserting(fields_, name, "ET10080"); }

std::string& Row::FieldValue(const std::string& name) { return ValueInserting(fields_, name, "ET10081"); }

void Row::Clear() {
    Element::Clear();
    fields_.clear();
}

std::string Row::ToString() const { return WriteOrRaise(*this, WriteRowXml, "ET10058"); }

// Rows with different field counts are unequal, since std::equal is given both ends and cannot run
// past the shorter map.
bool Row::SameFields(const Row& other) const {
    // Both maps are in the same key order, so one walk through both compares
    // the key sets and the fields under each key.
    return std::equal(fields_.begin(), fields_.end(), other.fields_.begin(), other.fields_.end(),
                      [](const auto& mine, const auto& theirs) {
                          return mine.first == theirs.first && mine.second == theirs.second;
                      });
}

bool Row::HasSameFields(const Row& other) const { return SameFields(other); }

}  // namespace ebank
