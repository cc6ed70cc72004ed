#pragma once
// ErrorIntf: the wrapper of libError, which turns error codes into error
// texts. The meaning of the flag is the component's: 0 gives the texts alone,
// 1 puts each code in front of its text (see components/error/error_api.h).

#include <cstdint>
#include <string>

#include "components/error/error_api.h"
#include "platform/module_loader.h"

class ErrorIntf {
public:
    // Keeps the handle (null allowed); binds nothing yet.
    explicit ErrorIntf(platform::ModuleHandle module);
    ~ErrorIntf();
    ErrorIntf(const ErrorIntf&) = delete;
    ErrorIntf& operator=(const ErrorIntf&) = delete;

    // Binds ordinals 1 to 6 and starts the component with the store's handle.
    // TIOException "CF23001" without a module handle, "CF23002" when an
    // ordinal is missing, "CF23003" when the component refuses to start (the
    // lookups can still be used then). Once bound, does nothing.
    void Init(platform::ModuleHandle pubInfoModule);
    void UnInit();
    bool IsBound() const { return bound_; }
    // Whether the entry points that give and release texts are bound.
    bool CanLookUp() const { return getText_ != nullptr && getErrorText_ != nullptr && freeBuffer_ != nullptr; }

    // The text of an error code, or of several items joined by "\r\n".
    std::string GetText(const std::string& errorCode, std::uint8_t flag) const;
    std::string GetErrorText(const std::string& errorCode, std::uint8_t flag) const;

private:
    std::string LookUp(errortext::GetTextProc lookup, const std::string& errorCode, std::uint8_t flag) const;

    bool bound_ = false;
    platform::ModuleHandle module_ = nullptr;
    errortext::InitProc init_ = nullptr;
    errortext::UnInitProc unInit_ = nullptr;
    errortext::FreeBufferProc freeBuffer_ = nullptr;
    errortext::GetTextProc getText_ = nullptr;
    errortext::GetTextProc getErrorText_ = nullptr;
    errortext::ReservedProc reserved6_ = nullptr;
};
