#pragma once
// Configuration document of rows: named sections, each a list of rows.

#include <map>
#include <string>

#include "ebank/element.h"
#include "ebank/list.h"

namespace ebank {

// A list named "section"; its section name is its "name" attribute.
class IniplusSection : public List {
public:
    IniplusSection();
};

// Ordered by byte-wise comparison of the section names.
using MapIpSection = std::map<std::string, IniplusSection>;

class Iniplus : public Element {
public:
    Iniplus();
    // Reads the text; raises ET10049 when it cannot.
    explicit Iniplus(const std::string& xmlText);
    Iniplus(const Iniplus&) = default;
    Iniplus(Iniplus&&) = default;
    // Copies the sections and the attributes; the target keeps its tag name
    // and encoding.
    Iniplus& operator=(const Iniplus& other);

    // Raises ET10049 when the text cannot be read; then takes its declared encoding.
    void FromString(const std::string& xmlText);
    // Raises ET10051 when the document cannot be written.
    std::string ToString() const override;
    // Removes the attributes and every section; name and encoding stay.
    void Clear() override;

    // Stores a copy of the section under its "name" attribute, replacing the
    // entry of that name; a section without one gets an empty "name".
    void AddSection(List& section);

    MapIpSection::iterator SectionsBegin() { return sections_.begin(); }
    MapIpSection::iterator SectionsEnd() { return sections_.end(); }
    MapIpSection::const_iterator SectionsBegin() const { return sections_.begin(); }
    MapIpSection::const_iterator SectionsEnd() const { return sections_.end(); }

private:
    MapIpSection sections_;
};

}  // namespace ebank
