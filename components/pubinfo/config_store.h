#pragma once
// The process-wide configuration store: values, rows, lists, Ini and Iniplus
// documents and handles, each kind under its own names. Documents come in and
// go out as XML text; every text is read, and every answer written, before a
// lock is taken, so the locks only guard swaps of finished entries.
// Getters of an absent name throw component::Failure.

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "components/pubinfo/entry_table.h"
#include "ebank/ini.h"
#include "ebank/row.h"

namespace pubinfo {

struct StoredRow {
    ebank::Row row;
    std::string xml;
};

struct StoredIni {
    ebank::Ini ini;
    std::string xml;
};

struct StoredIniplus {
    std::string xml;
    std::map<std::string, std::string> sectionLists;  // each section's rows as a "list"
};

class ConfigStore {
public:
    // The one store of the process. It is never destroyed, so threads that
    // still run while the process ends never meet a dead store.
    static ConfigStore& Instance();

    // Users of the store: the entries are dropped once the last user leaves.
    void Join();
    void Leave();

    // The adders return false, leaving the entry as it was, when the text is
    // not a document of their kind.
    bool AddValue(const std::string& name, const std::string& fieldXml);
    void RemoveValue(const std::string& name);
    std::string GetValue(const std::string& name) const;

    bool AddRow(const std::string& name, const std::string& rowXml);
    void RemoveRow(const std::string& name);
    // Adds or replaces one field; a row that is absent is made.
    void SetField(const std::string& rowName, const std::string& fieldXml);
    std::string GetField(const std::string& rowName, const std::string& fieldName) const;

    bool AddList(const std::string& name, const std::string& listXml);
    void RemoveList(const std::string& name);
    std::string GetList(const std::string& name) const;

    bool AddIni(const std::string& name, const std::string& iniXml);
    void RemoveIni(const std::string& name);
    std::string GetIni(const std::string& name) const;
    std::string GetIniSection(const std::string& iniName, const std::string& section) const;
    // The key's text; "" when the section or the key is absent.
    std::string GetIniValue(const std::string& iniName, const std::string& section, const std::string& key) const;

    bool AddIniplus(const std::string& name, const std::string& iniplusXml);
    void RemoveIniplus(const std::string& name);
    std::string GetIniplusList(const std::string& iniplusName, const std::string& section) const;

    void SetHandle(const std::string& name, void* handle);
    // Null when nothing is stored under the name.
    void* GetHandle(const std::string& name) const;

private:
    ConfigStore() = default;
    void Clear();

    EntryTable<std::string> values_;
    EntryTable<StoredRow> rows_;
    EntryTable<std::string> lists_;
    EntryTable<StoredIni> inis_;
    EntryTable<StoredIniplus> iniplus_;

    mutable std::shared_mutex handlesMutex_;
    std::unordered_map<std::string, void*> handles_;

    std::mutex usersMutex_;
    int users_ = 0;
};

}  // namespace pubinfo
