/*
 * Binds the error component on Init rather than on construction, then fetches texts from it
 * through one shared lookup that copies the component's buffer and releases it.
 */
#include "intf/Errorintf.h"

#include "ebank/exception.h"
#include "intf/Componentcall.h"

ErrorIntf::ErrorIntf(platform::ModuleHandle module) : module_(module) {}

ErrorIntf::~ErrorIntf() = default;

void ErrorIntf::Init(platform::ModuleHandle pubInfoModule) {
    if (bound_) return;
    if (module_ == nullptr) throw ebank::TIOException("CF23001", "");
    if (!componentcall::BindInOrder(module_, init_, unInit_, freeBuffer_, getText_, getErrorText_, reserved6_)) {
        throw ebank::TIOException("CF23002", "");
    }
    // The pointers are already set at this point, so lookups work even after a refused start;
    // bound_ stays false, and a later Init tries again.
    if (!init_(pubInfoModule)) throw ebank::TIOException("CF23003", "");
    bound_ = true;
}

void ErrorIntf::UnInit() {
    if (unInit_ != nullptr) unInit_();
}

std::string ErrorIntf::LookUp(errortext::GetTextProc lookup, const std::string& errorCode,
                              std::uint8_t flag) const {
    // Tests the pointers rather than bound_, which is what keeps lookups usable after CF23003. The
    // code tells a null module from missing entry points.
    if (!CanLookUp()) throw ebank::TIOException(module_ == nullptr ? "CF23001" : "CF23002", "");
    return componentcall::FetchText(freeBuffer_, [&](char** buffer, std::uint32_t* length, char* errorBuffer) {
        return lookup(buffer, length, errorCode.c_str(), errorBuffer, flag);
    });
}

std::string ErrorIntf::GetText(const std::string& errorCode, std::uint8_t flag) const {
    return LookUp(getText_, errorCode, flag);
}

std::string ErrorIntf::GetErrorText(const std::string& errorCode, std::uint8_t flag) const {
    return LookUp(getErrorText_, errorCode, flag);
}
