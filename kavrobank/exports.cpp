// The entry points of libkavrobank.so: argument checks, the hand-over of
// output buffers, and the ordinal table. The work is done elsewhere.

#include "kavrobank/base64_lenient.h"
#include "kavrobank/cert_request.h"
#include "kavrobank/distinguished_name.h"
#include "kavrobank/kavrobank_api.h"
#include "kavrobank/out_buffer.h"
#include "kavrobank/signing.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm_algorithms.h"

#include "platform/export.h"

#include <openssl/err.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

using namespace kavro;

namespace {

// A byte-data argument: a length of at least 0, and bytes behind it.
bool ValidBytes(const char* data, int length) { return length >= 0 && (data != nullptr || length == 0); }

// Call only after ValidBytes has passed. A length of 0 may come with a null pointer, so the view
// is then made without using the pointer.
std::string_view BytesOf(const char* data, int length) {
    return length > 0 ? std::string_view(data, static_cast<std::size_t>(length)) : std::string_view();
}

// A null text counts as no match, and case matters: "sm2" is not "SM2".
bool Is(const char* text, const char* expected) { return text != nullptr && std::strcmp(text, expected) == 0; }

// Runs an operation so that no exception leaves the library and no error of
// ours stays queued for the calling thread.
template <class Operation>
int Guarded(Operation&& operation, int onNoMemory = kNoWorkingObject) noexcept {
    int rc = kNoWorkingObject;
    try {
        // A code the operation returns passes through unchanged; onNoMemory replaces only a thrown
        // bad_alloc.
        rc = operation();
    } catch (const std::bad_alloc&) {
        rc = onNoMemory;
    } catch (...) {
        rc = kNoWorkingObject;
    }
    ERR_clear_error();
    return rc;
}

// Hands out every text or none.
int HandOut(std::initializer_list<std::pair<std::string_view, char**>> outputs, int onNoMemory = kNoWorkingObject) {
    std::vector<char*> made;
    // Reserved up front so that push_back cannot throw later and lose a buffer CopyOut has just
    // made.
    made.reserve(outputs.size());
    for (const auto& output : outputs) {
        char* buffer = CopyOut(output.first);
        if (buffer == nullptr) {
            for (char* earlier : made) ReleaseOut(earlier);
            return onNoMemory;
        }
        made.push_back(buffer);
    }
    // The caller's pointers are written only now that every copy exists, so a failure above leaves
    // them as they were. The second pass runs in the same order as the first, which matches each
    // buffer to its output.
    std::size_t next = 0;
    for (const auto& output : outputs) *output.second = made[next++];
    return kOk;
}

// Runs an operation that makes one text and hands it out on success.
template <class Operation>
int TextResult(char** output, Operation&& operation, int onNoMemory = kNoWorkingObject) noexcept {
    // onNoMemory is given twice because memory can run out in two ways: CopyOut returns null
    // inside HandOut, or something throws bad_alloc.
    return Guarded(
        [&] {
            std::string text;
            // Any non-zero code ends the call here, with the caller's output pointer untouched.
            if (const int rc = operation(text)) return rc;
            return HandOut({{text, output}}, onNoMemory);
        },
        onNoMemory);
}

// Hands out a buffer of at most `size` bytes that `fill` writes in place and
// whose length it sets; nothing is handed out when it fails.
template <class Fill>
int FilledOut(std::size_t size, char** output, int* outputLength, Fill&& fill) {
    // The length goes out as an int, so a size that an int cannot hold is refused before anything
    // is allocated.
    if (size > static_cast<std::size_t>(INT_MAX)) return kNoWorkingObject;
    char* buffer = NewOut(size);
    if (buffer == nullptr) return kNoWorkingObject;
    std::size_t length = 0;
    // The fill must set a length no greater than size, since that length is used as an index
    // below. Until it succeeds the buffer belongs to this function, which releases it on failure.
    if (!fill(reinterpret_cast<unsigned char*>(buffer), length)) {
        ReleaseOut(buffer);
        return kNoWorkingObject;
    }
    // The terminator stands just after the data and is not counted in the reported length. For a
    // full buffer that is index size, so NewOut has to provide one byte more than it is asked for.
    buffer[length] = '\0';
    *output = buffer;
    *outputLength = static_cast<int>(length);
    return kOk;
}

bool ValidCipherArguments(const char* data, int dataLen, const char* key, int keyLen, int mode, char** output,
                          int* outputLen) {
    // The key length must match exactly because the callers build the key view with kSm4KeySize,
    // not with keyLen. Mode 0 is the only one accepted, and both callers run ECB.
    return ValidBytes(data, dataLen) && key != nullptr && keyLen == static_cast<int>(kSm4KeySize) && mode == 0 &&
           output != nullptr && outputLen != nullptr;
}

bool ValidSigningArguments(const char* algorithmName, const char* data, int dataLen, const char* digestName,
                           char** signature) {
    // Empty data is accepted here, even with a null pointer; SignDataByPfx adds its own null
    // check.
    return Is(algorithmName, "SM2") && Is(digestName, "SM3") && ValidBytes(data, dataLen) && signature != nullptr;
}

}  // namespace

extern "C" {

QN_EXPORT void Initialize() {}

QN_EXPORT void Uninitialize() {}

// Buffers handed out by this library must come back through here, as ReleaseOut is the counterpart
// of the calls that make them.
QN_EXPORT void FreeMemory(void* buffer) { ReleaseOut(buffer); }

QN_EXPORT int GenerateSM2KeyPair(char** publicKeyPem, char** privateKeyPem) {
    if (publicKeyPem == nullptr || privateKeyPem == nullptr) return kBadArgument;
    return Guarded([&] {
        std::string publicText;
        std::string privateText;
        if (const int rc = GenerateSm2KeyPair(publicText, privateText)) return rc;
        // Both texts go through one HandOut call, so the caller gets a complete pair or neither
        // key.
        return HandOut({{publicText, publicKeyPem}, {privateText, privateKeyPem}});
    });
}

QN_EXPORT int GenerateCertRequest(const char* publicKeyPem, const char* privateKeyPem, const char* dn,
                                  const char* digestName, char** requestPem) {
    // The digest name is only checked, not passed on: MakeCertRequest has no parameter for it.
    if (publicKeyPem == nullptr || privateKeyPem == nullptr || dn == nullptr || !Is(digestName, "SM3") ||
        requestPem == nullptr)
        return kBadArgument;
    return TextResult(requestPem, [&](std::string& request) {
        return MakeCertRequest(publicKeyPem, privateKeyPem, dn, request);
    });
}

QN_EXPORT int SignDataByPfx(int type, const char* algorithmName, const char* data, int dataLen, const char* pfxPath,
                            const char* pfxPassword, const char* digestName, char** signature) {
    // Stricter than SignData: null data is refused here even when its length is 0.
    if (data == nullptr || !ValidSigningArguments(algorithmName, data, dataLen, digestName, signature) ||
        pfxPath == nullptr || pfxPassword == nullptr)
        return kBadArgument;
    return TextResult(signature, [&](std::string& text) {
        return SignWithPfx(type, BytesOf(data, dataLen), pfxPath, pfxPassword, text);
    });
}

QN_EXPORT int SignData(int type, const char* algorithmName, const char* data, int dataLen,
                       const char* certificatePem, const char* privateKeyPem, const char* digestName,
                       char** signature) {
    // Null data with a length of 0 passes and is signed as an empty message.
    if (!ValidSigningArguments(algorithmName, data, dataLen, digestName, signature) || certificatePem == nullptr ||
        privateKeyPem == nullptr)
        return kBadArgument;
    return TextResult(signature, [&](std::string& text) {
        return SignWithPem(type, BytesOf(data, dataLen), certificatePem, privateKeyPem, text);
    });
}

QN_EXPORT int SM3HashData(const char* data, int dataLen, char** digest, int* digestLen) {
    if (!ValidBytes(data, dataLen) || digest == nullptr || digestLen == nullptr) return kBadArgument;
    return Guarded([&] {
        return FilledOut(kSm3DigestSize, digest, digestLen, [&](unsigned char* out, std::size_t& length) {
            // An SM3 digest has a fixed size, so the length is known before the hash is made.
            // Empty data is hashed like any other.
            length = kSm3DigestSize;
            return Sm3DigestTo(BytesOf(data, dataLen), out);
        });
    });
}

QN_EXPORT int SM4EncryptData(const char* data, int dataLen, const char* key, int keyLen, int mode, int /*reserved*/,
                             char** output, int* outputLen) {
    if (!ValidCipherArguments(data, dataLen, key, keyLen, mode, output, outputLen)) return kBadArgument;
    // kPaddedCopyUnavailable stands only for a thrown bad_alloc. When NewOut returns null,
    // FilledOut answers kNoWorkingObject itself.
    return Guarded(
        [&] {
            // The buffer is sized for the padded data, not for dataLen. If padding takes the size
            // beyond INT_MAX, FilledOut refuses it.
            const std::size_t size = Sm4PaddedLength(static_cast<std::size_t>(dataLen));
            return FilledOut(size, output, outputLen, [&](unsigned char* out, std::size_t& length) {
                length = size;
                return Sm4EncryptEcbTo(BytesOf(data, dataLen), std::string_view(key, kSm4KeySize), out);
            });
        },
        kPaddedCopyUnavailable);
}

QN_EXPORT int SM4DecryptData(const char* data, int dataLen, const char* key, int keyLen, int mode, int /*reserved*/,
                             char** output, int* outputLen) {
    // Ciphertext comes in whole blocks: with SM4's 16-byte block a length of 20 is refused and 32
    // accepted. A length of 0 also passes this test.
    if (!ValidCipherArguments(data, dataLen, key, keyLen, mode, output, outputLen) ||
        dataLen % static_cast<int>(kSm4BlockSize) != 0)
        return kBadArgument;
    return Guarded([&] {
        // The plain text is never longer than the ciphertext, so dataLen bytes are enough. The
        // real length is known only after decryption, so Sm4DecryptEcbTo sets it, unlike in
        // SM4EncryptData.
        return FilledOut(static_cast<std::size_t>(dataLen), output, outputLen,
                         [&](unsigned char* out, std::size_t& length) {
                             return Sm4DecryptEcbTo(BytesOf(data, dataLen), std::string_view(key, kSm4KeySize), out,
                                                    length);
                         });
    });
}

QN_EXPORT int GetDnByCert(const char* certificatePem, char** dn) {
    if (certificatePem == nullptr || dn == nullptr) return kBadArgument;
    // kDnBufferUnavailable reports that memory for the line ran out; an unreadable certificate or
    // a missing subject keeps the code SubjectLineOf gave it.
    return TextResult(
        dn, [&](std::string& line) { return SubjectLineOf(certificatePem, line); }, kDnBufferUnavailable);
}

QN_EXPORT char* base64_decode(const char* text) {
    if (text == nullptr) return nullptr;
    try {
        // The decoded bytes may contain zeros and no length is returned with them, so a caller
        // with binary data needs getDecodeLen for the size. The temporary string lives until
        // CopyOut has returned.
        return CopyOut(DecodeLenient(text));
    } catch (...) {
        // Guarded yields an int code, so the calls that return a pointer catch for themselves and
        // report failure as null.
        return nullptr;
    }
}

QN_EXPORT char* base64_encode(int dataLen, const char* data) {
    if (data == nullptr) return nullptr;
    try {
        // The bytes 41 00 00 are encoded as the single byte 41 and give "QQ==". A dataLen of 0 or
        // less gives an empty text, not null.
        return CopyOut(Base64Encode(std::string_view(data, EncodedDataLength(data, dataLen))));
    } catch (...) {
        return nullptr;
    }
}

QN_EXPORT int getDecodeLen(const char* text) {
    if (text == nullptr) return -1;
    // The same rule sizes DecodeLenient's result, so for a length of 0 or more this is the number
    // of bytes base64_decode produces: "TWE=" gives 2.
    const std::int64_t length = DecodedLength(text);
    return length > INT_MAX ? -1 : static_cast<int>(length);
}

QN_EXPORT int getEncodeLen(int dataLen, const char* data) {
    if (data == nullptr) return -1;
    // Counts the input bytes that base64_encode will use, not the characters it writes: 41 00 00
    // gives 1, though its text "QQ==" has 4. The result cannot exceed dataLen, so it fits an int.
    return static_cast<int>(EncodedDataLength(data, dataLen));
}

}  // extern "C"

// Each entry point has the type its callers bind it with.
static_assert(std::is_same_v<decltype(&GenerateSM2KeyPair), GenerateSM2KeyPairProc>);
// Binding by ordinal compares no signatures, so a changed parameter list has to stop the build
// here; otherwise it would show only as a broken call at run time.
static_assert(std::is_same_v<decltype(&GenerateCertRequest), GenerateCertRequestProc>);
static_assert(std::is_same_v<decltype(&SignDataByPfx), SignDataByPfxProc>);
static_assert(std::is_same_v<decltype(&SignData), SignDataProc>);
static_assert(std::is_same_v<decltype(&SM3HashData), SM3HashDataProc>);
static_assert(std::is_same_v<decltype(&SM4EncryptData), SM4EncryptDataProc>);
static_assert(std::is_same_v<decltype(&SM4DecryptData), SM4DecryptDataProc>);
static_assert(std::is_same_v<decltype(&GetDnByCert), GetDnByCertProc>);
static_assert(std::is_same_v<decltype(&base64_decode), base64_decodeProc>);
static_assert(std::is_same_v<decltype(&base64_encode), base64_encodeProc>);
static_assert(std::is_same_v<decltype(&getDecodeLen), getDecodeLenProc>);
static_assert(std::is_same_v<decltype(&getEncodeLen), getEncodeLenProc>);

#include "platform/ordinal_table_define.inc"
