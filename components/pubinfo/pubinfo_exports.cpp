// The entry points of libPubInfo. No exception leaves them: a getter's
// failure becomes the error text of the caller's buffer, an adder's failure
// its false result.

#include "components/pubinfo/pubinfo_api.h"

#include <string>

#include "components/common/call_convention.h"
#include "components/pubinfo/config_store.h"
#include "components/pubinfo/pubinfo_codes.h"

namespace {

using component::Guarded;
using component::GuardedData;
using pubinfo::ConfigStore;

std::string Arg(const char* text, const char* what) {
    return component::TextArgument(text, pubinfo::code::kMissingArgument, what);
}

// The adders and removers have no error buffer; false is their whole report.
template <typename Body>
bool Quiet(Body&& body) {
    bool result = false;
    Guarded(nullptr, pubinfo::code::kInternal, [&] { result = body(); });
    return result;
}

template <typename Producer>
bool Data(char** buffer, std::uint32_t* length, char* errorBuffer, Producer&& produce) {
    return GuardedData(buffer, length, errorBuffer, pubinfo::code::kInternal, pubinfo::code::kMissingArgument,
                       produce);
}

ConfigStore& Store() { return ConfigStore::Instance(); }

}  // namespace

extern "C" {

QN_EXPORT bool PubInfoInit(void*) {
    return Quiet([] {
        Store().Join();
        return true;
    });
}

QN_EXPORT bool PubInfoUnInit() {
    return Quiet([] {
        Store().Leave();
        return true;
    });
}

QN_EXPORT void PubInfoFreeBuffer(char* buffer) { component::FreeHandedOut(buffer); }

QN_EXPORT bool PubInfoAddValue(const char* name, const char* fieldXml) {
    return Quiet([&] { return Store().AddValue(Arg(name, "name"), Arg(fieldXml, "value")); });
}

QN_EXPORT bool PubInfoRemoveValue(const char* name) {
    return Quiet([&] {
        Store().RemoveValue(Arg(name, "name"));
        return true;
    });
}

QN_EXPORT bool PubInfoGetValue(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] { return Store().GetValue(Arg(name, "name")); });
}

QN_EXPORT bool PubInfoAddRow(const char* name, const char* rowXml) {
    return Quiet([&] { return Store().AddRow(Arg(name, "name"), Arg(rowXml, "row")); });
}

QN_EXPORT bool PubInfoRemoveRow(const char* name) {
    return Quiet([&] {
        Store().RemoveRow(Arg(name, "name"));
        return true;
    });
}

QN_EXPORT bool PubInfoSetField(const char* rowName, const char* fieldXml, char* errorBuffer) {
    return Guarded(errorBuffer, pubinfo::code::kInternal,
                   [&] { Store().SetField(Arg(rowName, "row name"), Arg(fieldXml, "field")); });
}

QN_EXPORT bool PubInfoGetField(char** buffer, std::uint32_t* length, const char* rowName, const char* fieldName,
                               char* errorBuffer) {
    return Data(buffer, length, errorBuffer,
                [&] { return Store().GetField(Arg(rowName, "row name"), Arg(fieldName, "field name")); });
}

QN_EXPORT bool PubInfoAddList(const char* name, const char* listXml) {
    return Quiet([&] { return Store().AddList(Arg(name, "name"), Arg(listXml, "list")); });
}

QN_EXPORT bool PubInfoRemoveList(const char* name) {
    return Quiet([&] {
        Store().RemoveList(Arg(name, "name"));
        return true;
    });
}

QN_EXPORT bool PubInfoGetList(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] { return Store().GetList(Arg(name, "name")); });
}

QN_EXPORT bool PubInfoAddIni(const char* name, const char* iniXml) {
    return Quiet([&] { return Store().AddIni(Arg(name, "name"), Arg(iniXml, "ini")); });
}

QN_EXPORT bool PubInfoRemoveIni(const char* name) {
    return Quiet([&] {
        Store().RemoveIni(Arg(name, "name"));
        return true;
    });
}

QN_EXPORT bool PubInfoGetIni(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] { return Store().GetIni(Arg(name, "name")); });
}

QN_EXPORT bool PubInfoGetIniSection(char** buffer, std::uint32_t* length, const char* iniName, const char* section,
                                    char* errorBuffer) {
    return Data(buffer, length, errorBuffer,
                [&] { return Store().GetIniSection(Arg(iniName, "ini name"), Arg(section, "section")); });
}

QN_EXPORT bool PubInfoGetIniValue(char** buffer, std::uint32_t* length, const char* iniName, const char* section,
                                  const char* key, char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] {
        return Store().GetIniValue(Arg(iniName, "ini name"), Arg(section, "section"), Arg(key, "key"));
    });
}

QN_EXPORT bool PubInfoAddIniplus(const char* name, const char* iniplusXml) {
    return Quiet([&] { return Store().AddIniplus(Arg(name, "name"), Arg(iniplusXml, "iniplus")); });
}

QN_EXPORT bool PubInfoRemoveIniplus(const char* name) {
    return Quiet([&] {
        Store().RemoveIniplus(Arg(name, "name"));
        return true;
    });
}

QN_EXPORT bool PubInfoGetIniplusList(char** buffer, std::uint32_t* length, const char* iniplusName,
                                     const char* section, char* errorBuffer) {
    return Data(buffer, length, errorBuffer,
                [&] { return Store().GetIniplusList(Arg(iniplusName, "iniplus name"), Arg(section, "section")); });
}

QN_EXPORT void PubInfoSetHandle(const char* name, void* handle) {
    Quiet([&] {
        Store().SetHandle(Arg(name, "name"), handle);
        return true;
    });
}

QN_EXPORT void* PubInfoGetHandle(const char* name) {
    void* handle = nullptr;
    Quiet([&] {
        handle = Store().GetHandle(Arg(name, "name"));
        return true;
    });
    return handle;
}

#define QN_PUBINFO_DEFINE_RESERVED(n) \
    QN_EXPORT bool PubInfoReserved##n() { return false; }
QN_PUBINFO_RESERVED_ORDINALS(QN_PUBINFO_DEFINE_RESERVED)
#undef QN_PUBINFO_DEFINE_RESERVED

}  // extern "C"

#include "platform/ordinal_table_define.inc"
