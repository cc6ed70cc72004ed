#include "ebank/ini.h"

#include "ebank/document_text.h"
#include "ebank/xml_reader.h"
#include "ebank/xml_writer.h"

namespace ebank {

IniSection::IniSection() { SetName("section"); }

IniSection::IniSection(const std::string& sectionName) : IniSection() { SetAttribute("name", sectionName); }

Ini::Ini() { SetName("ini"); }

// The default constructor runs first, so the tag name is "ini" before parsing begins.
Ini::Ini(const std::string& xmlText) : Ini() { FromString(xmlText); }

Ini& Ini::operator=(const Ini& other) {
    if (this != &other) {
        sections_.clear();
        for (const auto& [name, section] : other.sections_) {
            // AddSection needs a row it may change, since reading "name" can insert it, so each
            // section of the const source is copied first. The entry is keyed again by that
            // attribute, not by the source's key.
            IniSection copy = section;
            AddSection(copy);
        }
    }
    return *this;
}

void Ini::FromString(const std::string& xmlText) { ReadOrRaise(xmlText, *this, ParseIniXml, "ET10046"); }

std::string Ini::ToString() const { return WriteOrRaise(*this, WriteIniXml, "ET10048"); }

void Ini::Clear() {
    Element::Clear();
    sections_.clear();
}

void Ini::SetField(const std::string& sectionName, const Field& field) {
    const auto it = sections_.find(sectionName);
    if (it != sections_.end()) {
        it->second.SetField(field);
        return;
    }
    IniSection section(sectionName);
    section.SetField(field);
    // The section was built with its name as attribute, so key and attribute agree.
    sections_[sectionName] = section;
}

void Ini::SetValue(const std::string& sectionName, const std::string& key, const std::string& value) {
    SetField(sectionName, Field(key, value));
}

Field Ini::GetField(const std::string& sectionName, const std::string& key) const {
    const auto it = sections_.find(sectionName);
    return it == sections_.end() ? Field() : it->second.GetField(key);
}

Row Ini::GetSection(const std::string& sectionName) const {
    Row row;
    const auto it = sections_.find(sectionName);
    if (it != sections_.end()) {
        // Only the Row part is assigned, and the result keeps the tag name it was made with.
        row = it->second;
    }
    return row;
}

void Ini::AddSection(Row& section) {
    // Without a "name" this yields "", so such sections share one entry and the last one added
    // stays.
    const std::string name = section.GetAttribute("name");
    // A new entry is made as a "section"; assigning keeps that tag name.
    static_cast<Row&>(sections_[name]) = section;
}

StringVector Ini::GetSectionNames() const {
    StringVector names;
    for (const auto& entry : sections_) {
        names.push_back(entry.first);
    }
    return names;
}

}  // namespace ebank
