#pragma once
// Read access to the configuration store for the components that answer from
// it (texts, error texts). They get the store's module handle at their start
// and bind its entry points by ordinal; every lookup reads the store afresh,
// because its documents are replaced while the process runs.

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "components/common/call_convention.h"
#include "components/pubinfo/pubinfo_api.h"
#include "platform/module_loader.h"

namespace component {

class StoreReader {
public:
    // Binds the store behind the handle; false when the handle is null or
    // lacks the entry points, which leaves an earlier binding in place.
    bool Bind(platform::ModuleHandle store) {
        const auto getIniValue = reinterpret_cast<pubinfo::GetIniValueProc>(
            store != nullptr ? platform::ProcByOrdinal(store, pubinfo::kGetIniValueOrdinal) : nullptr);
        const auto freeBuffer = reinterpret_cast<pubinfo::FreeBufferProc>(
            store != nullptr ? platform::ProcByOrdinal(store, pubinfo::kFreeBufferOrdinal) : nullptr);
        if (getIniValue == nullptr || freeBuffer == nullptr) return false;
        std::unique_lock lock(mutex_);
        getIniValue_ = getIniValue;
        freeBuffer_ = freeBuffer;
        return true;
    }

    bool IsBound() const {
        std::shared_lock lock(mutex_);
        return getIniValue_ != nullptr;
    }

    // The key's text in the stored Ini; "" for an absent section or key,
    // nullopt when the store is unbound, lacks the Ini or fails.
    std::optional<std::string> IniValue(const std::string& ini, const std::string& section,
                                        const std::string& key) const {
        pubinfo::GetIniValueProc getIniValue = nullptr;
        pubinfo::FreeBufferProc freeBuffer = nullptr;
        {
            std::shared_lock lock(mutex_);
            getIniValue = getIniValue_;
            freeBuffer = freeBuffer_;
        }
        if (getIniValue == nullptr) return std::nullopt;
        char* buffer = nullptr;
        std::uint32_t length = 0;
        char errorBuffer[kErrorBufferSize] = {};
        const bool ok = getIniValue(&buffer, &length, ini.c_str(), section.c_str(), key.c_str(), errorBuffer);
        std::optional<std::string> value;
        if (ok) value.emplace(buffer != nullptr ? std::string(buffer, length) : std::string());
        freeBuffer(buffer);
        return value;
    }

    // The language code of the configured language, the column that holds
    // texts in that language: "GBK", "BIG5", "ENG", or the configured text
    // itself. "GBK" while no language is configured.
    std::string LanguageCode() const {
        const auto language = IniValue("SYSCONFIG_DATA", "APPLICATION.LANG", "Language");
        if (!language || language->empty() || *language == "Simplified Chinese") return "GBK";
        if (*language == "Traditional Chinese") return "BIG5";
        if (*language == "English") return "ENG";
        return *language;
    }

private:
    mutable std::shared_mutex mutex_;
    pubinfo::GetIniValueProc getIniValue_ = nullptr;
    pubinfo::FreeBufferProc freeBuffer_ = nullptr;
};

// The reader of the module that includes this header, made on first use and
// never destroyed, so threads still at work while the process ends find it.
inline StoreReader& ModuleStore() {
    static StoreReader* const reader = new StoreReader();
    return *reader;
}

// The start entry point of such a module: binds its reader.
inline bool BindModuleStore(void* pubInfoModule) noexcept {
    try {
        return ModuleStore().Bind(pubInfoModule);
    } catch (...) {
        return false;
    }
}

}  // namespace component
