#include "intf/Cryptintf.h"

#include "ebank/exception.h"
#include "intf/Componentcall.h"

namespace {

// Texts cross the call zero-terminated: one holding a zero byte would reach
// the component cut short.
bool CrossesWhole(const std::string& text) { return text.find('\0') == std::string::npos; }

}  // namespace

CryptIntf::CryptIntf(platform::ModuleHandle module) : module_(module) {
    if (!componentcall::BindInOrder(module, decryptFile_, encryptFile_, freeBuffer_)) {
        throw ebank::TException("CF22001");
    }
}

// The library stays loaded: nothing in the system unloads a component.
CryptIntf::~CryptIntf() { module_ = nullptr; }

bool CryptIntf::DecryptFile(std::string& text, const std::string& path, const std::string& password,
                            std::int32_t algorithm, std::int32_t flag) const {
    if (!CrossesWhole(path) || !CrossesWhole(password)) return false;
    char* buffer = nullptr;
    std::uint32_t length = 0;
    if (!decryptFile_(path.c_str(), password.c_str(), algorithm, flag, &buffer, &length)) {
        freeBuffer_(buffer);
        return false;
    }
    try {
        text.assign(buffer != nullptr ? buffer : "", buffer != nullptr ? length : 0);
    } catch (...) {
        freeBuffer_(buffer);
        throw;
    }
    freeBuffer_(buffer);
    return true;
}

template <typename Document>
bool CryptIntf::DecryptDocument(Document& document, const std::string& path, const std::string& password,
                                std::int32_t algorithm, std::int32_t flag) const {
    std::string text;
    if (!DecryptFile(text, path, password, algorithm, flag)) return false;
    document = Document(text);  // parsed whole before the caller's document changes
    return true;
}

bool CryptIntf::DecryptIni(ebank::Ini& ini, const std::string& path, const std::string& password,
                           std::int32_t algorithm, std::int32_t flag) const {
    return DecryptDocument(ini, path, password, algorithm, flag);
}

bool CryptIntf::DecryptIniplus(ebank::Iniplus& iniplus, const std::string& path, const std::string& password,
                               std::int32_t algorithm, std::int32_t flag) const {
    return DecryptDocument(iniplus, path, password, algorithm, flag);
}

bool CryptIntf::EncryptFile(const std::string& path, const std::string& password, const std::string& plainText,
                            std::int32_t algorithm, std::int32_t flag) const {
    // Otherwise a cut text, or another file, would be written while the call reported success.
    if (!CrossesWhole(path) || !CrossesWhole(password) || !CrossesWhole(plainText)) return false;
    return encryptFile_(path.c_str(), password.c_str(), plainText.c_str(), algorithm, flag);
}
