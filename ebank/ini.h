#pragma once
// Configuration document: named sections, each a set of named fields.

#include <map>
#include <string>

#include "ebank/element.h"
#include "ebank/field.h"
#include "ebank/row.h"
#include "ebank/string_vector.h"

namespace ebank {

// A row named "section"; its section name is its "name" attribute.
class IniSection : public Row {
public:
    IniSection();
    explicit IniSection(const std::string& sectionName);
#ifdef EBANK_MAIN_PROGRAM
    // The row's attributes and fields under the given section name.
    IniSection(const std::string& sectionName, const Row& row);
#endif
};

// Ordered by byte-wise comparison of the section names.
using MapIniSection = std::map<std::string, IniSection>;

class Ini : public Element {
public:
    Ini();
    // Reads the text; raises ET10046 when it cannot.
    explicit Ini(const std::string& xmlText);
    Ini(const Ini&) = default;
    Ini(Ini&&) = default;
    // Rebuilds the sections from the other's; the target keeps its own
    // attributes, tag name and encoding.
    Ini& operator=(const Ini& other);

    // Raises ET10046 when the text cannot be read; then takes its declared encoding.
    void FromString(const std::string& xmlText);
    // Raises ET10048 when the document cannot be written.
    std::string ToString() const override;
    // Removes the attributes and every section; name and encoding stay.
    void Clear() override;

    // Stores a copy of the field in that section, making the section when missing.
    void SetField(const std::string& sectionName, const Field& field);
    void SetValue(const std::string& sectionName, const std::string& key, const std::string& value);
    // A copy of that field; an empty Field when the section or key is missing.
    Field GetField(const std::string& sectionName, const std::string& key) const;
    // A new row ("row") with the section's fields and attributes; an empty
    // Row when the section is missing.
    Row GetSection(const std::string& sectionName) const;
    // Stores a copy of the section under its "name" attribute, replacing the
    // entry of that name; a section without one gets an empty "name".
    void AddSection(Row& section);
#ifdef EBANK_MAIN_PROGRAM
    void AddSectionFromRow(const std::string& sectionName, const Row& row);
#endif

    MapIniSection::iterator FindSection(const std::string& sectionName) { return sections_.find(sectionName); }
    MapIniSection::const_iterator FindSection(const std::string& sectionName) const { return sections_.find(sectionName); }
    MapIniSection::iterator SectionsBegin() { return sections_.begin(); }
    MapIniSection::iterator SectionsEnd() { return sections_.end(); }
    MapIniSection::const_iterator SectionsBegin() const { return sections_.begin(); }
    MapIniSection::const_iterator SectionsEnd() const { return sections_.end(); }
    // The section names in ascending order.
    StringVector GetSectionNames() const;

private:
    MapIniSection sections_;
};

}  // namespace ebank
