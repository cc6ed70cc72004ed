#include "kavro_module.h"

#include "platform/module_loader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kavro_test {

namespace {

template <class Proc>
void Bind(platform::ModuleHandle module, unsigned ordinal, Proc& proc) {
    proc = reinterpret_cast<Proc>(platform::ProcByOrdinal(module, ordinal));
    if (proc == nullptr) throw std::runtime_error("ordinal " + std::to_string(ordinal) + " is missing");
}

Exports Load() {
    platform::ModuleHandle module = platform::LoadModule(KAVROBANK_MODULE);
    if (module == nullptr) throw std::runtime_error("cannot load " KAVROBANK_MODULE ": " + platform::LastModuleError());
    Exports e;
    Bind(module, kavro::kOrdinalInitialize, e.Initialize);
    Bind(module, kavro::kOrdinalUninitialize, e.Uninitialize);
    Bind(module, kavro::kOrdinalFreeMemory, e.FreeMemory);
    Bind(module, kavro::kOrdinalGenerateSM2KeyPair, e.GenerateSM2KeyPair);
    Bind(module, kavro::kOrdinalGenerateCertRequest, e.GenerateCertRequest);
    Bind(module, kavro::kOrdinalSignDataByPfx, e.SignDataByPfx);
    Bind(module, kavro::kOrdinalSignData, e.SignData);
    Bind(module, kavro::kOrdinalSM3HashData, e.SM3HashData);
    Bind(module, kavro::kOrdinalSM4EncryptData, e.SM4EncryptData);
    Bind(module, kavro::kOrdinalSM4DecryptData, e.SM4DecryptData);
    Bind(module, kavro::kOrdinalGetDnByCert, e.GetDnByCert);
    Bind(module, kavro::kOrdinalbase64_decode, e.base64_decode);
    Bind(module, kavro::kOrdinalbase64_encode, e.base64_encode);
    Bind(module, kavro::kOrdinalgetDecodeLen, e.getDecodeLen);
    Bind(module, kavro::kOrdinalgetEncodeLen, e.getEncodeLen);
    return e;  // the module stays loaded for the whole test program
}

}  // namespace

const Exports& Kavro() {
    static const Exports exports = Load();
    return exports;
}

std::string TakeText(char* buffer) {
    if (buffer == nullptr) return {};
    std::string text(buffer);
    Kavro().FreeMemory(buffer);
    return text;
}

std::string TakeBytes(char* buffer, int length) {
    std::string bytes(buffer, static_cast<std::size_t>(length));
    Kavro().FreeMemory(buffer);
    return bytes;
}

KeyPair NewKeyPair() {
    char* publicPem = nullptr;
    char* privatePem = nullptr;
    const int rc = Kavro().GenerateSM2KeyPair(&publicPem, &privatePem);
    EXPECT_EQ(rc, kavro::kOk);
    return {TakeText(publicPem), TakeText(privatePem)};
}

}  // namespace kavro_test
