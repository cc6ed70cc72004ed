/*
 * Wraps the translate component's C calls. The constructor only keeps the handle, so Init must
 * succeed before GetText, Translate or Convert can be used; until then they throw. Both text calls
 * hand FetchText the component call as a lambda, together with the entry that frees its buffer.
 */
#include "intf/Translateintf.h"

#include "ebank/exception.h"
#include "intf/Componentcall.h"

TranslateIntf::TranslateIntf(platform::ModuleHandle module) : module_(module) {}

TranslateIntf::~TranslateIntf() = default;

void TranslateIntf::Init(platform::ModuleHandle pubInfoModule) {
    if (bound_) return;
    if (module_ == nullptr) throw ebank::TIOException("CF19001", "");
    if (!componentcall::BindInOrder(module_, init_, unInit_, freeBuffer_, getText_, reserved5_, convert_)) {
        throw ebank::TIOException("CF19002", "");
    }
    init_(pubInfoModule);
    // Set last, so an Init that threw can be tried again.
    bound_ = true;
}

void TranslateIntf::UnInit() {
    if (unInit_ != nullptr) unInit_();
}

void TranslateIntf::RequireEntries() const {
    if (freeBuffer_ == nullptr || getText_ == nullptr || convert_ == nullptr) {
        throw ebank::TIOException(module_ == nullptr ? "CF19001" : "CF19002", "");
    }
}

std::string TranslateIntf::GetText(const std::string& section, const std::string& key) const {
    RequireEntries();
    return componentcall::FetchText(freeBuffer_, [&](char** buffer, std::uint32_t* length, char* errorBuffer) {
        return getText_(buffer, length, section.c_str(), key.c_str(), errorBuffer);
    });
}

// "CF19001" is looked up in section "CF19" under key "CF19001"; a code shorter than four
// characters serves whole as its own section.
std::string TranslateIntf::Translate(const std::string& code) const { return GetText(code.substr(0, 4), code); }

std::string TranslateIntf::Convert(const std::string& text, std::uint8_t direction) const {
    RequireEntries();
    return componentcall::FetchText(freeBuffer_, [&](char** buffer, std::uint32_t* length, char* errorBuffer) {
        return convert_(buffer, length, text.c_str(), direction, errorBuffer);
    });
}
