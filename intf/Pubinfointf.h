#pragma once
// PubInfoIntf: the wrapper of libPubInfo, the process-wide configuration
// store that both deliverables share. Getters throw TIOException with the
// store's error text when it has no entry of that name; callers treat that
// as absence.

#include <array>
#include <string>

#include "components/pubinfo/pubinfo_api.h"
#include "ebank/field.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "ebank/list.h"
#include "ebank/row.h"
#include "platform/module_loader.h"

class PubInfoIntf {
public:
    PubInfoIntf();
    virtual ~PubInfoIntf();
    PubInfoIntf(const PubInfoIntf&) = delete;
    PubInfoIntf& operator=(const PubInfoIntf&) = delete;

    // Binds all 65 ordinals and starts the store; TException "CF15001" when
    // one is missing (the wrapper then stays unbound). Once bound, does nothing.
    void Init(platform::ModuleHandle module);
    // Leaves the store; nothing when the wrapper is unbound.
    void UnInit();
    bool IsBound() const { return bound_; }
    platform::ModuleHandle Module() const { return module_; }

    // The setters serialise first and then replace the entry in one step:
    // a failed serialisation leaves the stored entry as it was, and other
    // threads never find the entry missing in between.
    void SetValue(const std::string& name, const ebank::Field& field) const;
    // The text of the stored field.
    std::string GetValue(const std::string& name) const;

    void SetRow(const std::string& name, const ebank::Row& row) const;
    // Adds the field to the stored row or replaces the field of that name.
    void SetField(const std::string& rowName, const ebank::Field& field) const;
    ebank::Field GetField(const std::string& rowName, const std::string& fieldName) const;

    void SetList(const std::string& name, const ebank::List& list) const;
    ebank::List GetList(const std::string& name) const;

    void SetIni(const std::string& name, const ebank::Ini& ini) const;
    ebank::Ini GetIni(const std::string& name) const;
#ifdef QN_MAIN_PROGRAM
    ebank::Row GetIniSection(const std::string& iniName, const std::string& section) const;
#endif
    // "" when the section or the key is absent.
    std::string GetIniValue(const std::string& iniName, const std::string& section, const std::string& key) const;

    void SetIniplus(const std::string& name, const ebank::Iniplus& iniplus) const;
    // The section's rows.
    ebank::List GetIniplusList(const std::string& iniplusName, const std::string& section) const;

    void SetHandle(const std::string& name, void* handle) const;
    // What SetHandle stored under the name, in either deliverable; null when nothing.
    void* GetHandle(const std::string& name) const;

    // The ordinals bound, in binding order.
    static const std::array<unsigned, 65> kOrdinals;

private:
    void RequireBound() const;
    void Put(pubinfo::AddProc add, const std::string& name, const ebank::Element& document) const;
    std::string Fetch(pubinfo::GetByNameProc getter, const std::string& name) const;
    std::string Fetch(pubinfo::GetInNamedProc getter, const std::string& first, const std::string& second) const;

    bool bound_ = false;
    platform::ModuleHandle module_ = nullptr;
    std::array<void*, 65> entries_{};

    pubinfo::InitProc init_ = nullptr;
    pubinfo::UnInitProc unInit_ = nullptr;
    pubinfo::FreeBufferProc freeBuffer_ = nullptr;
    pubinfo::AddProc addValue_ = nullptr;
    pubinfo::GetByNameProc getValue_ = nullptr;
    pubinfo::AddProc addRow_ = nullptr;
    pubinfo::SetFieldProc setField_ = nullptr;
    pubinfo::GetInNamedProc getField_ = nullptr;
    pubinfo::AddProc addList_ = nullptr;
    pubinfo::GetByNameProc getList_ = nullptr;
    pubinfo::AddProc addIni_ = nullptr;
    pubinfo::GetByNameProc getIni_ = nullptr;
    pubinfo::GetInNamedProc getIniSection_ = nullptr;
    pubinfo::GetIniValueProc getIniValue_ = nullptr;
    pubinfo::AddProc addIniplus_ = nullptr;
    pubinfo::GetInNamedProc getIniplusList_ = nullptr;
    pubinfo::SetHandleProc setHandle_ = nullptr;
    pubinfo::GetHandleProc getHandle_ = nullptr;
};
