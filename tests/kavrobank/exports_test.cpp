/*
 * Checks the module's binary interface rather than its cryptography: which function sits at which
 * ordinal, that start and stop calls may come in any order, and that bad arguments are refused.
 * The ordinal tests load the module through the platform layer and release it again, while the
 * others call through the shared function table from Kavro(). The argument test runs one table of
 * calls through a single loop, which sets up the outputs anew for each call and checks that they
 * stay as they were.
 */
#include "kavro_module.h"

#include "platform/module_loader.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kavro_test::Kavro;

TEST(KavroExports, OrdinalsBindTheEntryPointsOfTheSameName) {
    platform::ModuleHandle module = platform::LoadModule(KAVROBANK_MODULE);
    ASSERT_NE(module, nullptr) << platform::LastModuleError();
    // The position in this list is the contract: the name at index i must have ordinal i + 1, so
    // SM4EncryptData at index 8 is ordinal 9. Callers that bind by number break if the order
    // changes.
    const char* names[] = {"Initialize",     "Uninitialize",   "FreeMemory",    "GenerateSM2KeyPair",
                           "GenerateCertRequest", "SignDataByPfx", "SignData",   "SM3HashData",
                           "SM4EncryptData", "SM4DecryptData", "GetDnByCert",   "base64_decode",
                           "base64_encode",  "getDecodeLen",   "getEncodeLen"};
    for (unsigned ordinal = 1; ordinal <= 15; ++ordinal) {
        void* proc = platform::ProcByOrdinal(module, ordinal);
        // The check for null is needed beside the comparison below, since two failed lookups would
        // compare equal.
        EXPECT_NE(proc, nullptr) << ordinal;
        EXPECT_EQ(proc, platform::ProcByName(module, names[ordinal - 1])) << ordinal;
    }
    // Ordinal 16 is the first one past the list, so an entry point added there without a name in
    // the list makes this fail.
    EXPECT_EQ(platform::ProcByOrdinal(module, 16), nullptr);
    EXPECT_FALSE(platform::ModuleVersion(module).empty());
    platform::FreeModule(module);
}

TEST(KavroExports, CopyBuiltWithoutAnOrdinalLacksIt) {
    platform::ModuleHandle module = platform::LoadModule(KAVROBANK_MODULE_WITHOUT_9);
    ASSERT_NE(module, nullptr) << platform::LastModuleError();
    // Leaving out SM4EncryptData must leave a gap. If the later functions moved up instead, a
    // caller asking for 9 would silently get SM4DecryptData.
    EXPECT_EQ(platform::ProcByOrdinal(module, 9), nullptr);
    EXPECT_NE(platform::ProcByOrdinal(module, 8), nullptr);
    EXPECT_NE(platform::ProcByOrdinal(module, 10), nullptr);
    platform::FreeModule(module);
}

TEST(KavroExports, InitializeAndUninitializeInAnyOrderAndFreeOfNull) {
    const auto& k = Kavro();
    // The first stop comes before this test has made any start, and the last one has no start left
    // to match. Neither may fail or spoil the state.
    k.Uninitialize();
    k.Initialize();
    k.Initialize();
    k.Uninitialize();
    k.Uninitialize();
    k.FreeMemory(nullptr);
    // The library still works afterwards.
    char* digest = nullptr;
    int length = 0;
    // The digest is requested after the last Uninitialize and without another Initialize, so
    // hashing must not depend on being started.
    EXPECT_EQ(k.SM3HashData("abc", 3, &digest, &length), kavro::kOk);
    EXPECT_EQ(length, 32);
    k.FreeMemory(digest);
}

// Every failed check returns 0x1000006 before any work and leaves the outputs
// as they were.
TEST(KavroExports, ArgumentChecksFailWithoutTouchingOutputs) {
    const auto& k = Kavro();
    // The outputs start at the address of a local variable and not at null, because a function
    // that cleared its output on failure could not be noticed otherwise.
    char sentinelText = 0;
    char* const sentinel = &sentinelText;
    const char key[16] = {};
    // The 32 bytes let the cases with a key of 32 and with 17 data bytes point at memory that
    // really has that size.
    const char block[32] = {};
    struct Case {
        const char* what;
        // Each call gets both outputs but uses only those its export has. Cases that test a
        // missing output pass nullptr themselves, and then the sentinel stays unchanged in any
        // event.
        std::function<int(char** out, int* length)> call;
    };
    // Each row spoils one argument and keeps the others acceptable to the checks, so a failure
    // points at one check. Texts such as "k", "c" and "p" are no real keys, certificates or paths,
    // which is enough because the refusal must come before they are parsed or opened. "sm3" and
    // "SM3 " show that algorithm names must match exactly. Signing refuses null data even with
    // length 0, whereas SM3HashData accepts that pair.
    const Case cases[] = {
        {"key pair, no public address", [&](char** out, int*) { return k.GenerateSM2KeyPair(nullptr, out); }},
        {"key pair, no private address", [&](char** out, int*) { return k.GenerateSM2KeyPair(out, nullptr); }},
        {"request, no public key", [&](char** out, int*) { return k.GenerateCertRequest(nullptr, "k", "CN=a", "SM3", out); }},
        {"request, no private key", [&](char** out, int*) { return k.GenerateCertRequest("k", nullptr, "CN=a", "SM3", out); }},
        {"request, no name", [&](char** out, int*) { return k.GenerateCertRequest("k", "k", nullptr, "SM3", out); }},
        {"request, digest in lower case", [&](char** out, int*) { return k.GenerateCertRequest("k", "k", "CN=a", "sm3", out); }},
        {"request, other digest", [&](char** out, int*) { return k.GenerateCertRequest("k", "k", "CN=a", "SHA256", out); }},
        {"request, no digest", [&](char** out, int*) { return k.GenerateCertRequest("k", "k", "CN=a", nullptr, out); }},
        {"request, no output", [&](char**, int*) { return k.GenerateCertRequest("k", "k", "CN=a", "SM3", nullptr); }},
        {"pfx, no data", [&](char** out, int*) { return k.SignDataByPfx(0, "SM2", nullptr, 4, "p", "pw", "SM3", out); }},
        {"pfx, no data of length 0", [&](char** out, int*) { return k.SignDataByPfx(0, "SM2", nullptr, 0, "p", "pw", "SM3", out); }},
        {"pfx, negative length", [&](char** out, int*) { return k.SignDataByPfx(0, "SM2", "d", -1, "p", "pw", "SM3", out); }},
        {"pfx, no path", [&](char** out, int*) { return k.SignDataByPfx(0, "SM2", "d", 1, nullptr, "pw", "SM3", out); }},
        {"pfx, no password", [&](char** out, int*) { return k.SignDataByPfx(0, "SM2", "d", 1, "p", nullptr, "SM3", out); }},
        {"pfx, algorithm in lower case", [&](char** out, int*) { return k.SignDataByPfx(0, "sm2", "d", 1, "p", "pw", "SM3", out); }},
        {"pfx, no algorithm", [&](char** out, int*) { return k.SignDataByPfx(0, nullptr, "d", 1, "p", "pw", "SM3", out); }},
        {"pfx, other digest", [&](char** out, int*) { return k.SignDataByPfx(0, "SM2", "d", 1, "p", "pw", "SHA1", out); }},
        {"pfx, no output", [&](char**, int*) { return k.SignDataByPfx(0, "SM2", "d", 1, "p", "pw", "SM3", nullptr); }},
        {"pem, no certificate", [&](char** out, int*) { return k.SignData(1, "SM2", "d", 1, nullptr, "k", "SM3", out); }},
        {"pem, no private key", [&](char** out, int*) { return k.SignData(1, "SM2", "d", 1, "c", nullptr, "SM3", out); }},
        {"pem, other algorithm", [&](char** out, int*) { return k.SignData(1, "RSA", "d", 1, "c", "k", "SM3", out); }},
        {"pem, digest with a space", [&](char** out, int*) { return k.SignData(1, "SM2", "d", 1, "c", "k", "SM3 ", out); }},
        {"pem, negative length", [&](char** out, int*) { return k.SignData(2, "SM2", "d", -5, "c", "k", "SM3", out); }},
        {"pem, no output", [&](char**, int*) { return k.SignData(2, "SM2", "d", 1, "c", "k", "SM3", nullptr); }},
        {"sm3, no data", [&](char** out, int* n) { return k.SM3HashData(nullptr, 3, out, n); }},
        {"sm3, negative length", [&](char** out, int* n) { return k.SM3HashData("abc", -1, out, n); }},
        {"sm3, no digest address", [&](char**, int* n) { return k.SM3HashData("abc", 3, nullptr, n); }},
        {"sm3, no length address", [&](char** out, int*) { return k.SM3HashData("abc", 3, out, nullptr); }},
        {"encrypt, key of 32", [&](char** out, int* n) { return k.SM4EncryptData(block, 16, block, 32, 0, 0, out, n); }},
        {"encrypt, key of 15", [&](char** out, int* n) { return k.SM4EncryptData(block, 16, key, 15, 0, 0, out, n); }},
        {"encrypt, mode 1", [&](char** out, int* n) { return k.SM4EncryptData(block, 16, key, 16, 1, 0, out, n); }},
        {"encrypt, no key", [&](char** out, int* n) { return k.SM4EncryptData(block, 16, nullptr, 16, 0, 0, out, n); }},
        {"encrypt, no data", [&](char** out, int* n) { return k.SM4EncryptData(nullptr, 16, key, 16, 0, 0, out, n); }},
        {"encrypt, negative length", [&](char** out, int* n) { return k.SM4EncryptData(block, -16, key, 16, 0, 0, out, n); }},
        {"encrypt, no output", [&](char**, int* n) { return k.SM4EncryptData(block, 16, key, 16, 0, 0, nullptr, n); }},
        {"encrypt, no length", [&](char** out, int*) { return k.SM4EncryptData(block, 16, key, 16, 0, 0, out, nullptr); }},
        {"decrypt, key of 32", [&](char** out, int* n) { return k.SM4DecryptData(block, 16, block, 32, 0, 0, out, n); }},
        {"decrypt, mode 1", [&](char** out, int* n) { return k.SM4DecryptData(block, 16, key, 16, 1, 0, out, n); }},
        {"decrypt, 15 bytes", [&](char** out, int* n) { return k.SM4DecryptData(block, 15, key, 16, 0, 0, out, n); }},
        {"decrypt, 17 bytes", [&](char** out, int* n) { return k.SM4DecryptData(block, 17, key, 16, 0, 0, out, n); }},
        {"decrypt, no data", [&](char** out, int* n) { return k.SM4DecryptData(nullptr, 16, key, 16, 0, 0, out, n); }},
        {"decrypt, no output", [&](char**, int* n) { return k.SM4DecryptData(block, 16, key, 16, 0, 0, nullptr, n); }},
        {"subject, no certificate", [&](char** out, int*) { return k.GetDnByCert(nullptr, out); }},
        {"subject, no output", [&](char**, int*) { return k.GetDnByCert("c", nullptr); }},
    };
    for (const Case& c : cases) {
        char* out = sentinel;
        // No valid length is negative, so -7 shows up a write of 0 as well as of a real size. Both
        // outputs are set again for each row, so that a write in one row is not reported for the
        // next.
        int length = -7;
        EXPECT_EQ(c.call(&out, &length), kavro::kBadArgument) << c.what;
        EXPECT_EQ(out, sentinel) << c.what;
        EXPECT_EQ(length, -7) << c.what;
    }
}

}  // namespace
