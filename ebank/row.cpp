#include "ebank/row.h"

#include "ebank/document_text.h"
#include "ebank/exception.h"
#include "ebank/xml_writer.h"

namespace ebank {

Row::Row() { name_ = "row"; }

Row& Row::operator=(const Row& other) {
    if (this != &other) {
        attributes_ = other.attributes_;
        fields_ = other.fields_;
    }
    return *this;
}

void Row::SetField(const Field& field) { fields_[field.GetName()] = field; }

Field Row::GetFieldAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) {
        return Field();
    }
    auto it = fields_.begin();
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

bool Row::SameFields(const Row& other) const {
    if (fields_.size() != other.fields_.size()) {
        return false;
    }
    for (const auto& [key, field] : fields_) {
        const auto it = other.fields_.find(key);
        if (it == other.fields_.end() || field != it->second) {
            return false;
        }
    }
    return true;
}

bool Row::HasSameFields(const Row& other) const { return SameFields(other); }

}  // namespace ebank
