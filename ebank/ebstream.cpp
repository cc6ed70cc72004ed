#include "ebank/ebstream.h"

#include <utility>

#include "ebank/document_text.h"
#include "ebank/exception.h"
#include "ebank/xml_reader.h"
#include "ebank/xml_writer.h"

namespace ebank {

EBStream::EBStream() {
    static const Field shape = KeptNamed<Field>("stream");
    ShareHeader(shape);
}

EBStream::EBStream(const std::string& xmlText) { ReadOrRaise(xmlText, *this, ParseEBStreamXml, "ET10016"); }

EBStream EBStream::ReadBankReply(const std::string& xmlText, std::vector<std::string>& dropped) {
    EBStream reply;
    if (!ParseBankReplyXml(xmlText, reply, dropped)) {
        throw TException("ET10016");
    }
    reply.SetEncoding(XmlDeclaredEncoding(xmlText));
    return reply;
}

EBStream& EBStream::operator=(const EBStream& other) {
    if (this != &other) {
        CopyAttributes(other);
        fields_ = other.fields_;
        // Rows and lists are copied whole: assigning one to another would
        // keep the old one's tag name and encoding.
        VecRow rows(other.rows_);
        rows_.swap(rows);
        MapList lists(other.lists_);
        lists_.swap(lists);
    }
    return *this;
}

MapField EBStream::GetFields() const { return fields_; }

Field EBStream::GetField(const std::string& name) const {
    // An absent name must not store anything: a field without a name could
    // never be written.
    const auto it = fields_.find(name);
    return it == fields_.end() ? Field() : it->second;
}

std::string EBStream::GetValue(const std::string& name) const {
    const auto it = fields_.find(name);
    return it == fields_.end() ? std::string() : it->second.GetValue();
}

void EBStream::SetField(const std::string& name, const std::string& value) { AddField(Field(name, value)); }

void EBStream::AddField(const Field& field) { fields_[field.GetName()] = field; }

void EBStream::AddField(Field&& field) {
    // The key is copied from the field's name before the field is moved into the entry. When the
    // name exists, try_emplace leaves the argument untouched, so the move below still has a whole
    // field to take.
    auto [it, inserted] = fields_.try_emplace(field.Name(), std::move(field));
    if (!inserted) {
        it->second = std::move(field);
    }
}

void EBStream::AddFields(const Row& row) {
    for (auto it = row.FieldsBegin(); it != row.FieldsEnd(); ++it) {
        AddField(it->second);
    }
}

int EBStream::GetRowCount() const { return static_cast<int>(rows_.size()); }

Row EBStream::GetRow(int index) const {
    // With three rows the valid indexes are 0 to 2; both 3 and -1 raise.
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) {
        throw TException("ET10040");
    }
    return rows_[static_cast<std::size_t>(index)];
}

void EBStream::AddRow(Row& row) {
    // The rename is made on the caller's own row, which is why the parameter is not const.
    row.SetName("row");
    rows_.push_back(row);
}

void EBStream::AddRow(Row&& row) {
    row.SetName("row");
    rows_.push_back(std::move(row));
}

bool EBStream::HasList(const std::string& name) const { return lists_.count(name) != 0; }

const List& EBStream::GetList(const std::string& name) const {
    const auto it = lists_.find(name);
    // Either way the result refers into this message: it must not outlive it, and a stored list
    // also ends with Clear.
    return it == lists_.end() ? emptyList_ : it->second;
}

namespace {

// Readies a list for storing; its "name" attribute, which the caller checks.
std::string NormaliseList(List& list) {
    list.SetName("list");
    // Reading an absent "name" inserts it empty, so a list refused with ET10043 still returns to
    // the caller renamed and with that attribute.
    std::string name = list.GetAttribute("name");
    for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
        Row& row = list.GetRowRef(i);
        row.SetName("row");
        // A row of a stored list never shows a "name" of its own.
        if (row.HasAttributes()) {
            // Attributes name="a" id="1" become name="" id="1". Rows without attributes are
            // skipped, as setting one would allocate a map for each.
            row.SetAttribute("name", "");
        }
    }
    return name;
}

}  // namespace

void EBStream::AddList(List& list) {
    const std::string name = NormaliseList(list);
    if (name.empty()) {
        throw TException("ET10043");
    }
    lists_[name] = list;
}

void EBStream::AddList(List&& list) {
    const std::string name = NormaliseList(list);
    if (name.empty()) {
        throw TException("ET10043");
    }
    // The name was copied out beforehand, so moving the list cannot disturb its key.
    lists_[name] = std::move(list);
}

std::string EBStream::ToString() const { return WriteOrRaise(*this, WriteEBStreamXml, "ET10017"); }

// Element::Clear is not called here, which is what keeps the attributes.
void EBStream::Clear() {
    fields_.clear();
    rows_.clear();
    lists_.clear();
}

}  // namespace ebank
