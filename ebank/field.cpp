#include "ebank/field.h"

#include "ebank/exception.h"
#include "ebank/xml_format.h"
#include "ebank/xml_reader.h"
#include "ebank/xml_writer.h"

namespace ebank {

Field::Field() = default;

Field::Field(const std::string& name, const std::string& value) : value_(value) { name_ = name; }

Field::Field(const std::string& xmlText) {
    if (!ParseFieldXml(xmlText, *this)) {
        throw TException("ET10044");
    }
    encoding_ = XmlDeclaredEncoding(xmlText);
}

void Field::SetValue(const std::string& value) { value_ = value; }

void Field::Clear() {
    Element::Clear();
    name_.clear();
    value_.clear();
}

std::string Field::ToString() const {
    std::string text;
    if (!WriteFieldXml(*this, text)) {
        throw TException("ET10045");
    }
    return text;
}

bool Field::operator==(const Field& other) const { return name_ == other.name_; }

bool Field::operator!=(const Field& other) const { return !(*this == other); }

}  // namespace ebank
