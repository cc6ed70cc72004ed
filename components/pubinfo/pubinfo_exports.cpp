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

// Turns a C string argument into a std::string; what is the argument's name for the error text.
// Call it inside a guarded body, since a refusal is a failure that must not cross the C boundary.
std::string Arg(const char* text, const char* what) {
    return component::TextArgument(text, pubinfo::code::kMissingArgument, what);
}

// The adders and removers have no error buffer; false is their whole report.
template <typename Body>
bool Quiet(Body&& body) {
    // Starts as false because a body that throws never reaches the assignment. Guarded's own
    // result is not used: a body may finish normally and still answer false, as an adder does for
    // unreadable XML.
    bool result = false;
    Guarded(nullptr, pubinfo::code::kInternal, [&] { result = body(); });
    return result;
}

// Common path of the getters that hand out text: produce makes the string, and GuardedData deals
// with the buffer, the length and the error text under this module's two codes.
template <typename Producer>
bool Data(char** buffer, std::uint32_t* length, char* errorBuffer, Producer&& produce) {
    return GuardedData(buffer, length, errorBuffer, pubinfo::code::kInternal, pubinfo::code::kMissingArgument,
                       produce);
}

ConfigStore& Store() { return ConfigStore::Instance(); }

using Adder = bool (ConfigStore::*)(const std::string&, const std::string&);
using Remover = void (ConfigStore::*)(const std::string&);
using NamedGetter = std::string (ConfigStore::*)(const std::string&) const;

// The member pointer lets one body serve the five adders. Both Arg calls sit inside the lambda, so
// their failures also end as false.
bool Add(Adder add, const char* name, const char* xml, const char* what) {
    return Quiet([&] { return (Store().*add)(Arg(name, "name"), Arg(xml, what)); });
}

// True means the removal ran, not that something was there: an absent name also gives true.
bool Remove(Remover remove, const char* name) {
    return Quiet([&] {
        (Store().*remove)(Arg(name, "name"));
        return true;
    });
}

// Serves the getters that need a name alone (value, list, Ini); those with a section, field or key
// call Data themselves.
bool GetNamed(NamedGetter get, char** buffer, std::uint32_t* length, const char* name, char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] { return (Store().*get)(Arg(name, "name")); });
}

}  // namespace

extern "C" {

// The module argument is not used. Each call counts as one user, so two calls need two
// PubInfoUnInit calls before the entries are dropped. The other entry points do not check for it,
// as the store is made on first use.
QN_EXPORT bool PubInfoInit(void*) {
    return Quiet([] {
        Store().Join();
        return true;
    });
}

// Still true when no user is registered, because Leave then does nothing.
QN_EXPORT bool PubInfoUnInit() {
    return Quiet([] {
        Store().Leave();
        return true;
    });
}

// Text from the getters must come back here rather than go to the caller's own free or delete,
// which may belong to another runtime heap.
QN_EXPORT void PubInfoFreeBuffer(char* buffer) { component::FreeHandedOut(buffer); }

QN_EXPORT bool PubInfoAddValue(const char* name, const char* fieldXml) {
    return Add(&ConfigStore::AddValue, name, fieldXml, "value");
}

QN_EXPORT bool PubInfoRemoveValue(const char* name) { return Remove(&ConfigStore::RemoveValue, name); }

QN_EXPORT bool PubInfoGetValue(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer) {
    return GetNamed(&ConfigStore::GetValue, buffer, length, name, errorBuffer);
}

QN_EXPORT bool PubInfoAddRow(const char* name, const char* rowXml) {
    return Add(&ConfigStore::AddRow, name, rowXml, "row");
}

QN_EXPORT bool PubInfoRemoveRow(const char* name) { return Remove(&ConfigStore::RemoveRow, name); }

// Unlike the adders this has an error buffer, so an unreadable field is reported as ET17009 with
// the row's name, while an absent row is created and is no error.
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
    return Add(&ConfigStore::AddList, name, listXml, "list");
}

QN_EXPORT bool PubInfoRemoveList(const char* name) { return Remove(&ConfigStore::RemoveList, name); }

// Hands out the whole list as XML; an absent name is reported as ET17004.
QN_EXPORT bool PubInfoGetList(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer) {
    return GetNamed(&ConfigStore::GetList, buffer, length, name, errorBuffer);
}

QN_EXPORT bool PubInfoAddIni(const char* name, const char* iniXml) {
    return Add(&ConfigStore::AddIni, name, iniXml, "ini");
}

QN_EXPORT bool PubInfoRemoveIni(const char* name) { return Remove(&ConfigStore::RemoveIni, name); }

QN_EXPORT bool PubInfoGetIni(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer) {
    return GetNamed(&ConfigStore::GetIni, buffer, length, name, errorBuffer);
}

// Two failures are told apart: ET17005 for an unknown Ini, ET17006 for a section it lacks.
QN_EXPORT bool PubInfoGetIniSection(char** buffer, std::uint32_t* length, const char* iniName, const char* section,
                                    char* errorBuffer) {
    return Data(buffer, length, errorBuffer,
                [&] { return Store().GetIniSection(Arg(iniName, "ini name"), Arg(section, "section")); });
}

// An absent section or key is no failure here but yields empty text; an unknown Ini is reported as
// ET17005.
QN_EXPORT bool PubInfoGetIniValue(char** buffer, std::uint32_t* length, const char* iniName, const char* section,
                                  const char* key, char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] {
        return Store().GetIniValue(Arg(iniName, "ini name"), Arg(section, "section"), Arg(key, "key"));
    });
}

QN_EXPORT bool PubInfoAddIniplus(const char* name, const char* iniplusXml) {
    return Add(&ConfigStore::AddIniplus, name, iniplusXml, "iniplus");
}

QN_EXPORT bool PubInfoRemoveIniplus(const char* name) { return Remove(&ConfigStore::RemoveIniplus, name); }

// Answers with the list text prepared when the document was added; later changes need a new
// PubInfoAddIniplus of the whole document.
QN_EXPORT bool PubInfoGetIniplusList(char** buffer, std::uint32_t* length, const char* iniplusName,
                                     const char* section, char* errorBuffer) {
    return Data(buffer, length, errorBuffer,
                [&] { return Store().GetIniplusList(Arg(iniplusName, "iniplus name"), Arg(section, "section")); });
}

// With no result and no error buffer, a failure goes unnoticed by the caller. The handle is stored
// as given, so the caller must keep what it refers to valid while others may fetch it.
QN_EXPORT void PubInfoSetHandle(const char* name, void* handle) {
    Quiet([&] {
        Store().SetHandle(Arg(name, "name"), handle);
        return true;
    });
}

QN_EXPORT void* PubInfoGetHandle(const char* name) {
    // Null stays in place if the body fails, so null can mean an absent name, a stored null or a
    // failure.
    void* handle = nullptr;
    Quiet([&] {
        handle = Store().GetHandle(Arg(name, "name"));
        return true;
    });
    return handle;
}

// The ordinal list in the header drives both declaration and definition, so an ordinal added there
// gets both: X(6) becomes PubInfoReserved6, which returns false. An ordinal given a real job must
// leave that list.
#define QN_PUBINFO_DEFINE_RESERVED(n) \
    QN_EXPORT bool PubInfoReserved##n() { return false; }
QN_PUBINFO_RESERVED_ORDINALS(QN_PUBINFO_DEFINE_RESERVED)
#undef QN_PUBINFO_DEFINE_RESERVED

}  // extern "C"

#include "platform/ordinal_table_define.inc"
