/*
 * Keeps named configuration entries in memory, one table for each kind of document and a plain map
 * for handles. An adder parses the XML, builds a finished immutable entry and swaps it in; a
 * getter takes a shared pointer to the entry and copies its answer out after the table's lock is
 * released. SetField differs, since it must build the new row from the current one inside the
 * lock. Join and Leave count the users, and the last Leave empties everything. Parse failures of
 * the document library become false or a Failure here.
 */
#include "components/pubinfo/config_store.h"

#include <memory>
#include <optional>
#include <utility>

#include "components/common/call_convention.h"
#include "components/pubinfo/pubinfo_codes.h"
#include "ebank/exception.h"
#include "ebank/field.h"
#include "ebank/iniplus.h"
#include "ebank/list.h"

namespace pubinfo {

namespace {

using component::Failure;

// Runs a reader of the document library; nullopt when the text is not a
// document of that kind.
template <typename Reader>
auto ReadOrNothing(Reader&& read) -> std::optional<decltype(read())> {
    // Only the library's own exception means "not such a document"; others, such as bad_alloc,
    // pass through to the caller.
    try {
        return read();
    } catch (const ebank::TException&) {
        return std::nullopt;
    }
}

std::shared_ptr<const StoredRow> MakeStoredRow(ebank::Row row) {
    auto stored = std::make_shared<StoredRow>();
    // The text must be written before the next line moves the row away.
    stored->xml = row.ToString();
    stored->row = std::move(row);
    return stored;
}

// The rows of a section, under a root "list" as the List reader demands.
std::string SectionAsList(const ebank::List& section) {
    // Rows are copied in their order; a section without rows becomes an empty list.
    ebank::List list;
    for (std::size_t i = 0; i < section.GetRowCount(); ++i) {
        list.AddRow(section.GetRowRefConst(i));
    }
    return list.ToString();
}

}  // namespace

ConfigStore& ConfigStore::Instance() {
    // Initialising a local static is thread-safe, so simultaneous first calls still make one
    // store.
    static ConfigStore* const store = new ConfigStore();
    return *store;
}

void ConfigStore::Join() {
    std::lock_guard lock(usersMutex_);
    ++users_;
}

void ConfigStore::Leave() {
    std::lock_guard lock(usersMutex_);
    // A Leave without a matching Join is ignored, so the count cannot go below zero and spoil
    // later Joins.
    if (users_ == 0) return;
    // Clear runs with usersMutex_ held, so a new user cannot join halfway through the emptying.
    // Clear must therefore never call Join or Leave.
    if (--users_ == 0) Clear();
}

void ConfigStore::Clear() {
    // Each kind is emptied under its own lock in turn, so a concurrent getter may find the values
    // gone and the rows still there. Entries a reader already holds stay alive until it lets go.
    values_.Clear();
    rows_.Clear();
    lists_.Clear();
    inis_.Clear();
    iniplus_.Clear();
    std::unique_lock lock(handlesMutex_);
    // Only the pointers are forgotten; the store does not own what they point to.
    handles_.clear();
}

bool ConfigStore::AddValue(const std::string& name, const std::string& fieldXml) {
    auto field = ReadOrNothing([&] { return ebank::Field(fieldXml); });
    if (!field) return false;
    // The field's text is kept, not its XML, so GetValue answers with the bare value.
    values_.Put(name, std::make_shared<const std::string>(std::move(field->GetValue())));
    return true;
}

void ConfigStore::RemoveValue(const std::string& name) { values_.Remove(name); }

std::string ConfigStore::GetValue(const std::string& name) const {
    const auto value = values_.Find(name);
    if (!value) throw Failure(code::kValueAbsent, {name});
    return *value;
}

bool ConfigStore::AddRow(const std::string& name, const std::string& rowXml) {
    auto row = ReadOrNothing([&] { return ebank::Row(rowXml); });
    if (!row) return false;
    rows_.Put(name, MakeStoredRow(std::move(*row)));
    return true;
}

void ConfigStore::RemoveRow(const std::string& name) { rows_.Remove(name); }

void ConfigStore::SetField(const std::string& rowName, const std::string& fieldXml) {
    const auto field = ReadOrNothing([&] { return ebank::Field(fieldXml); });
    if (!field) throw Failure(code::kUnreadableField, {rowName});
    // Copying, changing and storing happen under one exclusive lock, so two threads setting
    // different fields of one row both keep their change. The callback must not touch rows_ again,
    // as its mutex is not recursive.
    rows_.Update(rowName, [&](const StoredRow* current) {
        // Stored rows are immutable and may be in use by readers, so the change is made on a copy.
        ebank::Row row = current != nullptr ? current->row : ebank::Row();
        row.SetField(*field);
        return MakeStoredRow(std::move(row));
    });
}

std::string ConfigStore::GetField(const std::string& rowName, const std::string& fieldName) const {
    const auto stored = rows_.Find(rowName);
    if (!stored) throw Failure(code::kRowAbsent, {rowName});
    if (!stored->row.HasField(fieldName)) throw Failure(code::kFieldAbsent, {rowName, fieldName});
    // The answer is the whole field as XML, unlike GetValue, which gives bare text.
    return stored->row.GetField(fieldName).ToString();
}

bool ConfigStore::AddList(const std::string& name, const std::string& listXml) {
    // The list is parsed and written anew, so GetList returns the library's form of it, not the
    // caller's exact text.
    const auto xml = ReadOrNothing([&] { return ebank::List(listXml).ToString(); });
    if (!xml) return false;
    lists_.Put(name, std::make_shared<const std::string>(*xml));
    return true;
}

void ConfigStore::RemoveList(const std::string& name) { lists_.Remove(name); }

std::string ConfigStore::GetList(const std::string& name) const {
    const auto xml = lists_.Find(name);
    if (!xml) throw Failure(code::kListAbsent, {name});
    return *xml;
}

bool ConfigStore::AddIni(const std::string& name, const std::string& iniXml) {
    auto stored = ReadOrNothing([&] {
        auto made = std::make_shared<StoredIni>();
        made->ini.FromString(iniXml);
        made->xml = made->ini.ToString();
        return made;
    });
    if (!stored) return false;
    // ReadOrNothing wraps the shared pointer in an optional; the dereference takes the pointer
    // out, not the document.
    inis_.Put(name, std::move(*stored));
    return true;
}

void ConfigStore::RemoveIni(const std::string& name) { inis_.Remove(name); }

std::string ConfigStore::GetIni(const std::string& name) const {
    const auto stored = inis_.Find(name);
    if (!stored) throw Failure(code::kIniAbsent, {name});
    return stored->xml;
}

std::string ConfigStore::GetIniSection(const std::string& iniName, const std::string& section) const {
    const auto stored = inis_.Find(iniName);
    if (!stored) throw Failure(code::kIniAbsent, {iniName});
    // Looked up first so that an absent section gets its own error code, apart from an absent Ini.
    if (stored->ini.FindSection(section) == stored->ini.SectionsEnd()) {
        throw Failure(code::kIniSectionAbsent, {iniName, section});
    }
    return stored->ini.GetSection(section).ToString();
}

std::string ConfigStore::GetIniValue(const std::string& iniName, const std::string& section,
                                     const std::string& key) const {
    const auto stored = inis_.Find(iniName);
    if (!stored) throw Failure(code::kIniAbsent, {iniName});
    // Unlike GetIniSection, this does not look for the section first; only a missing document is
    // reported here.
    return stored->ini.GetField(section, key).GetValue();
}

bool ConfigStore::AddIniplus(const std::string& name, const std::string& iniplusXml) {
    auto stored = ReadOrNothing([&] {
        const ebank::Iniplus document(iniplusXml);
        auto made = std::make_shared<StoredIniplus>();
        made->xml = document.ToString();
        for (auto it = document.SectionsBegin(); it != document.SectionsEnd(); ++it) {
            // Every section is turned into list text while adding, so GetIniplusList needs just a
            // map lookup. It also means a section that cannot be rendered with a TException
            // refuses the whole document.
            made->sectionLists.emplace(it->first, SectionAsList(it->second));
        }
        return made;
    });
    if (!stored) return false;
    iniplus_.Put(name, std::move(*stored));
    return true;
}

void ConfigStore::RemoveIniplus(const std::string& name) { iniplus_.Remove(name); }

std::string ConfigStore::GetIniplusList(const std::string& iniplusName, const std::string& section) const {
    const auto stored = iniplus_.Find(iniplusName);
    if (!stored) throw Failure(code::kIniplusAbsent, {iniplusName});
    const auto it = stored->sectionLists.find(section);
    if (it == stored->sectionLists.end()) throw Failure(code::kIniplusSectionAbsent, {iniplusName, section});
    return it->second;
}

void ConfigStore::SetHandle(const std::string& name, void* handle) {
    std::unique_lock lock(handlesMutex_);
    // Replaces an earlier handle of that name without releasing it; a null handle is stored like
    // any other.
    handles_[name] = handle;
}

void* ConfigStore::GetHandle(const std::string& name) const {
    std::shared_lock lock(handlesMutex_);
    const auto it = handles_.find(name);
    // A stored null and an absent name look the same to the caller.
    return it == handles_.end() ? nullptr : it->second;
}

}  // namespace pubinfo
