// The main program's additions to the document classes.

#include "ebank/ebstream.h"
#include "ebank/ini.h"

namespace ebank {

IniSection::IniSection(const std::string& sectionName, const Row& row) : IniSection() {
    MapString attributes = row.GetAttributes();
    // Set after the row's attributes are copied, so the section name replaces a "name" attribute
    // that the row brought along.
    attributes["name"] = sectionName;
    SetAttributes(attributes);
    for (auto it = row.FieldsBegin(); it != row.FieldsEnd(); ++it) {
        SetField(it->second);
    }
}

void Ini::AddSectionFromRow(const std::string& sectionName, const Row& row) {
    IniSection section(sectionName, row);
    AddSection(section);
}

Row EBStream::GetFieldsRow() const {
    Row row;
    for (const auto& entry : fields_) {
        // Stores copies, so changing the returned row leaves the stream's fields as they were.
        row.SetField(entry.second);
    }
    return row;
}

}  // namespace ebank
