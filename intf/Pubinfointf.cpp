/*
 * Gives typed access to a configuration store that lives in a loaded module and exchanges
 * documents as text. Init must succeed first: it resolves the entry points, starts the store and
 * sets bound_, which the reading and writing calls check. Writers serialise a document and pass
 * its text on; readers fetch text, which FetchText copies and releases, and most parse it into a
 * document. Ini documents and Iniplus sections are parsed through a per-thread cache.
 */
#include "intf/Pubinfointf.h"

#include <algorithm>

#include "ebank/exception.h"
#include "intf/Componentcall.h"
#include "intf/Pubinfo_read_cache.h"

namespace {

// The ranges give 10 + 8 + 10 + 12 + 14 + 8 = 62 ordinals and the three single ones make 65. The
// array size must match this sum: a slot left over would stay 0 and be looked up as ordinal 0, and
// one too many would be written past the end.
constexpr std::array<unsigned, 65> MakeOrdinals() {
    std::array<unsigned, 65> ordinals{};
    std::size_t i = 0;
    const auto range = [&](unsigned first, unsigned last) {
        for (unsigned n = first; n <= last; ++n) ordinals[i++] = n;
    };
    range(1, 10);
    range(20, 27);
    range(38, 47);
    range(58, 69);
    range(80, 93);
    range(104, 111);
    ordinals[i++] = 123;
    ordinals[i++] = 122;
    ordinals[i++] = 124;
    return ordinals;
}

constexpr const char* kBindingCode = "CF15001";

}  // namespace

const std::array<unsigned, 65> PubInfoIntf::kOrdinals = MakeOrdinals();

PubInfoIntf::PubInfoIntf() = default;

// Neither leaves the store nor unloads it: the other deliverable may still use it.
PubInfoIntf::~PubInfoIntf() = default;

void PubInfoIntf::Init(platform::ModuleHandle module) {
    if (bound_) return;
    module_ = module;
    std::array<void*, 65> entries{};
    // Every listed ordinal must be present, including those no typed pointer uses. Filling a local
    // array first means a missing one leaves entries_ and the typed pointers as they were, with
    // bound_ still false so that Init can be called again.
    for (std::size_t i = 0; i < kOrdinals.size(); ++i) {
        entries[i] = platform::ProcByOrdinal(module, kOrdinals[i]);
        if (entries[i] == nullptr) throw ebank::TException(kBindingCode);
    }
    entries_ = entries;
    // Finds the slot by ordinal, so callers need not know positions: ordinal 23 sits at index 13,
    // after the ten of 1 to 10 and then 20, 21 and 22. The ordinal must be in kOrdinals, since a
    // miss would give index 65, past the end. The pointer type comes from the target, so each
    // member's declared type must match its entry point.
    const auto entry = [&]<typename Proc>(Proc& target, unsigned ordinal) {
        const auto at = std::find(kOrdinals.begin(), kOrdinals.end(), ordinal) - kOrdinals.begin();
        target = reinterpret_cast<Proc>(entries_[static_cast<std::size_t>(at)]);
    };
    entry(init_, 1);
    entry(unInit_, 2);
    entry(freeBuffer_, 3);
    entry(addValue_, 4);
    entry(getValue_, 8);
    entry(addRow_, 20);
    entry(setField_, 23);
    entry(getField_, 24);
    entry(addList_, 38);
    entry(getList_, 40);
    entry(addIni_, 58);
    entry(getIni_, 60);
    entry(getIniSection_, 66);
    entry(getIniValue_, 68);
    entry(addIniplus_, 80);
    entry(getIniplusList_, 90);
    entry(setHandle_, 122);
    entry(getHandle_, 123);

    // bound_ is set only after the store has been started, so no other call gets through before
    // that.
    init_(module);
    bound_ = true;
}

void PubInfoIntf::UnInit() {
    if (bound_) unInit_();
}

// Without this check an unbound call would go through a null pointer. The code is the same one
// Init raises for a missing ordinal.
void PubInfoIntf::RequireBound() const {
    if (!bound_) throw ebank::TException(kBindingCode);
}

// When the getter reports failure, FetchText throws a TIOException carrying the store's error text
// as its code.
std::string PubInfoIntf::Fetch(pubinfo::GetByNameProc getter, const std::string& name) const {
    RequireBound();
    return componentcall::FetchText(freeBuffer_, [&](char** buffer, std::uint32_t* length, char* errorBuffer) {
        return getter(buffer, length, name.c_str(), errorBuffer);
    });
}

void PubInfoIntf::Put(pubinfo::AddProc add, const std::string& name, const ebank::Element& document) const {
    RequireBound();
    // Serialised before the store is touched: a failure leaves the entry as it was.
    const std::string xml = document.ToString();
    add(name.c_str(), xml.c_str());
}

std::string PubInfoIntf::Fetch(pubinfo::GetInNamedProc getter, const std::string& first,
                               const std::string& second) const {
    RequireBound();
    return componentcall::FetchText(freeBuffer_, [&](char** buffer, std::uint32_t* length, char* errorBuffer) {
        return getter(buffer, length, first.c_str(), second.c_str(), errorBuffer);
    });
}

void PubInfoIntf::SetValue(const std::string& name, const ebank::Field& field) const { Put(addValue_, name, field); }

std::string PubInfoIntf::GetValue(const std::string& name) const { return Fetch(getValue_, name); }

void PubInfoIntf::SetRow(const std::string& name, const ebank::Row& row) const { Put(addRow_, name, row); }

void PubInfoIntf::SetField(const std::string& rowName, const ebank::Field& field) const {
    RequireBound();
    const std::string xml = field.ToString();
    // Zeroed so that a refusal without any message gives an empty code rather than stray bytes.
    char errorBuffer[componentcall::kErrorBufferSize] = {};
    if (!setField_(rowName.c_str(), xml.c_str(), errorBuffer)) {
        throw ebank::TIOException(componentcall::ErrorText(errorBuffer), "");
    }
}

ebank::Field PubInfoIntf::GetField(const std::string& rowName, const std::string& fieldName) const {
    return ebank::Field(Fetch(getField_, rowName, fieldName));
}

void PubInfoIntf::SetList(const std::string& name, const ebank::List& list) const { Put(addList_, name, list); }

ebank::List PubInfoIntf::GetList(const std::string& name) const { return ebank::List(Fetch(getList_, name)); }

void PubInfoIntf::SetIni(const std::string& name, const ebank::Ini& ini) const { Put(addIni_, name, ini); }

// The store is asked on every call; the cache saves only the parsing, when the text equals the one
// this thread last read under that name.
ebank::Ini PubInfoIntf::GetIni(const std::string& name) const { return ReadIniText(name, Fetch(getIni_, name)); }

#ifdef QN_MAIN_PROGRAM
ebank::Row PubInfoIntf::GetIniSection(const std::string& iniName, const std::string& section) const {
    return ebank::Row(Fetch(getIniSection_, iniName, section));
}
#endif

std::string PubInfoIntf::GetIniValue(const std::string& iniName, const std::string& section,
                                     const std::string& key) const {
    // Calls FetchText directly because the getter takes three names, while the Fetch overloads
    // cover one and two.
    RequireBound();
    return componentcall::FetchText(freeBuffer_, [&](char** buffer, std::uint32_t* length, char* errorBuffer) {
        return getIniValue_(buffer, length, iniName.c_str(), section.c_str(), key.c_str(), errorBuffer);
    });
}

void PubInfoIntf::SetIniplus(const std::string& name, const ebank::Iniplus& iniplus) const { Put(addIniplus_, name, iniplus); }

ebank::List PubInfoIntf::GetIniplusList(const std::string& iniplusName, const std::string& section) const {
    // Both names form the cache key, so equally named sections of different documents are kept
    // apart.
    return ReadIniplusListText(iniplusName, section, Fetch(getIniplusList_, iniplusName, section));
}

// The pointer is passed on as it is: this class neither owns nor frees what it points to.
void PubInfoIntf::SetHandle(const std::string& name, void* handle) const {
    RequireBound();
    setHandle_(name.c_str(), handle);
}

void* PubInfoIntf::GetHandle(const std::string& name) const {
    RequireBound();
    return getHandle_(name.c_str());
}
