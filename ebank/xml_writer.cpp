/*
 * Turns document objects into XML text by walking them from the outside in and driving one
 * XmlTextWriter. Each public function hands WriteDocument a callback that opens the root, writes
 * the children and closes it. Lists are written through WriteRow and rows through WriteField, so a
 * field looks the same at every depth. Failures travel up as exceptions and become a false result
 * in WriteDocument alone.
 */
#include "ebank/xml_writer.h"

#include "ebank/exception.h"
#include "ebank/xml_text_writer.h"

namespace ebank {

namespace {

void WriteField(XmlTextWriter& writer, const Field& field) {
    writer.StartElement(field.Name(), field.Attributes());
    writer.Text(field.GetValue());
    writer.EndElement();
}

void WriteFields(XmlTextWriter& writer, const Row& row) {
    // The map key is not written: the element takes its name from the field itself. Output follows
    // the iteration order of the row.
    for (auto it = row.FieldsBegin(); it != row.FieldsEnd(); ++it) {
        WriteField(writer, it->second);
    }
}

void WriteRow(XmlTextWriter& writer, const Row& row) {
    writer.StartElement(row.Name(), row.Attributes());
    WriteFields(writer, row);
    writer.EndElement();
}

void WriteList(XmlTextWriter& writer, const List& list) {
    writer.StartElement(list.Name(), list.Attributes());
    for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
        WriteRow(writer, list.GetRowRefConst(i));
    }
    writer.EndElement();
}

// Runs one writing; the output is set only when all of it succeeded.
template <typename Build>
bool WriteDocument(const Element& document, std::string& text, Build&& build) {
    // The writer is built inside the try because its constructor already rejects a bad encoding.
    // Finish throws while an element is still open, so the caller's text is assigned only from a
    // complete document. Exceptions other than the two caught here pass through to the caller.
    try {
        XmlTextWriter writer(document.GetEncoding());
        build(writer);
        text = writer.Finish();
        return true;
    } catch (const TException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool WriteEBStreamXml(const EBStream& stream, std::string& text) {
    return WriteDocument(stream, text, [&](XmlTextWriter& writer) {
        writer.StartElement(stream.Name(), stream.Attributes());
        // The order of the children is fixed: single fields first, then rows, then lists.
        for (const auto& entry : stream.fields_) {
            WriteField(writer, entry.second);
        }
        for (const Row& row : stream.rows_) {
            WriteRow(writer, row);
        }
        for (const auto& entry : stream.lists_) {
            WriteList(writer, entry.second);
        }
        writer.EndElement();
    });
}

bool WriteFieldXml(const Field& field, std::string& text) {
    return WriteDocument(field, text, [&](XmlTextWriter& writer) { WriteField(writer, field); });
}

bool WriteRowXml(const Row& row, std::string& text) {
    return WriteDocument(row, text, [&](XmlTextWriter& writer) { WriteRow(writer, row); });
}

bool WriteListXml(const List& list, std::string& text) {
    return WriteDocument(list, text, [&](XmlTextWriter& writer) { WriteList(writer, list); });
}

bool WriteIniXml(const Ini& ini, std::string& text) {
    return WriteDocument(ini, text, [&](XmlTextWriter& writer) {
        // The root name is a literal here, while each section below it is a row written under its
        // own name.
        writer.StartElement("ini", ini.Attributes());
        for (auto it = ini.SectionsBegin(); it != ini.SectionsEnd(); ++it) {
            WriteRow(writer, it->second);
        }
        writer.EndElement();
    });
}

bool WriteIniplusXml(const Iniplus& iniplus, std::string& text) {
    return WriteDocument(iniplus, text, [&](XmlTextWriter& writer) {
        writer.StartElement("iniplus", iniplus.Attributes());
        // Sections are lists here, not rows as in an Ini, so the output is one level deeper:
        // section, row, field.
        for (auto it = iniplus.SectionsBegin(); it != iniplus.SectionsEnd(); ++it) {
            WriteList(writer, it->second);
        }
        writer.EndElement();
    });
}

}  // namespace ebank
