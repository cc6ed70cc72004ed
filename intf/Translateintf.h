#pragma once
// TranslateIntf: the wrapper of libTranslate, which gives the interface texts
// by code and converts message text between Traditional and Simplified Chinese.

#include <cstdint>
#include <string>

#include "components/translate/translate_api.h"
#include "platform/module_loader.h"

class TranslateIntf {
public:
    // Keeps the handle (null allowed); binds nothing yet.
    explicit TranslateIntf(platform::ModuleHandle module);
    ~TranslateIntf();
    TranslateIntf(const TranslateIntf&) = delete;
    TranslateIntf& operator=(const TranslateIntf&) = delete;

    // Binds ordinals 1 to 6 and starts the component with the store's handle.
    // TIOException "CF19001" without a module handle, "CF19002" when an
    // ordinal is missing. Once bound, does nothing.
    void Init(platform::ModuleHandle pubInfoModule);
    void UnInit();
    bool IsBound() const { return bound_; }

    std::string GetText(const std::string& section, const std::string& key) const;
    // GetText with the first four characters of the code as section and the
    // whole code as key.
    std::string Translate(const std::string& code) const;
    // Direction 0: an outgoing message, Traditional to Simplified;
    // direction 1: a reply, Simplified to Traditional.
    std::string Convert(const std::string& text, std::uint8_t direction) const;

private:
    void RequireEntries() const;

    bool bound_ = false;
    platform::ModuleHandle module_ = nullptr;
    translate::InitProc init_ = nullptr;
    translate::UnInitProc unInit_ = nullptr;
    translate::FreeBufferProc freeBuffer_ = nullptr;
    translate::GetTextProc getText_ = nullptr;
    translate::ReservedProc reserved5_ = nullptr;
    translate::ConvertProc convert_ = nullptr;
};
