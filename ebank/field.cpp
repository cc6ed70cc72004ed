#include "ebank/field.h"

#include "ebank/document_text.h"
#include "ebank/xml_reader.h"
#include "ebank/xml_writer.h"

namespace ebank {

Field::Field() = default;

Field::Field(const std::string& name, const std::string& value) : value_(value) { SetName(name); }

Field::Field(const std::string& xmlText) { ReadOrRaise(xmlText, *this, ParseFieldXml, "ET10044"); }

void Field::SetValue(const std::string& value) { value_ = value; }

void Field::Clear() {
    Element::Clear();
    ClearName();
    value_.clear();
}

std::string Field::ToString() const { return WriteOrRaise(*this, WriteFieldXml, "ET10045"); }

bool Field::operator==(const Field& other) const { return SharesHeader(other) || Name() == other.Name(); }

bool Field::operator!=(const Field& other) const { return !(*this == other); }

}  // namespace ebank
