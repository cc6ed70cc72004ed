/*
 * Keeps named sections in a map keyed by their "name" attribute, and leaves reading and writing to
 * the XML functions, each passed along with the code to raise on failure.
 */
#include "ebank/iniplus.h"

#include "ebank/document_text.h"
#include "ebank/xml_reader.h"
#include "ebank/xml_writer.h"

namespace ebank {

IniplusSection::IniplusSection() { SetName("section"); }

Iniplus::Iniplus() { SetName("iniplus"); }

Iniplus::Iniplus(const std::string& xmlText) : Iniplus() { FromString(xmlText); }

Iniplus& Iniplus::operator=(const Iniplus& other) {
    if (this != &other) {
        sections_ = other.sections_;
        CopyAttributes(other);
    }
    return *this;
}

void Iniplus::FromString(const std::string& xmlText) { ReadOrRaise(xmlText, *this, ParseIniplusXml, "ET10049"); }

std::string Iniplus::ToString() const { return WriteOrRaise(*this, WriteIniplusXml, "ET10051"); }

void Iniplus::Clear() {
    Element::Clear();
    sections_.clear();
}

void Iniplus::AddSection(List& section) {
    // The assignment below copies the attributes too, so the entry's own "name" equals its key.
    // Adding "A" twice leaves one entry, holding the second one's rows.
    const std::string name = section.GetAttribute("name");
    // A new entry is made as a "section"; assigning keeps that tag name.
    static_cast<List&>(sections_[name]) = section;
}

}  // namespace ebank
