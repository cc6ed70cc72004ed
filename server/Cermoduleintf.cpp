/*
 * Wraps the C-style calls of a loaded crypto module in methods that return strings and throw coded
 * exceptions. The constructor binds the module's procedures, and each wrapper then passes its
 * arguments to one of them. Output comes back in buffers the library allocates; a LibraryBuffer
 * holds each one until the result has been copied, then returns it through the library's own free
 * procedure. Text results are read up to their terminating zero, while digests and ciphertext are
 * copied by the length the library reports.
 */
#include "server/Cermoduleintf.h"

#include <algorithm>

#include "ebank/exception.h"
#include "ebank/main/conversions.h"
#include "intf/Componentcall.h"
#include "kavrobank/sm_algorithms.h"

namespace {

// A buffer the library handed out, given back when the holder goes.
class LibraryBuffer {
public:
    explicit LibraryBuffer(kavro::FreeMemoryProc freeMemory) : freeMemory_(freeMemory) {}
    ~LibraryBuffer() {
        if (buffer_ != nullptr) freeMemory_(buffer_);
    }
    // A copy would hold the same pointer, and the buffer would be freed twice.
    LibraryBuffer(const LibraryBuffer&) = delete;
    LibraryBuffer& operator=(const LibraryBuffer&) = delete;

    // For one call per holder: a second pointer written here would replace the first, which would
    // then never be freed.
    char** Out() { return &buffer_; }
    const char* Get() const { return buffer_; }

private:
    kavro::FreeMemoryProc freeMemory_;
    char* buffer_ = nullptr;
};

// A failed call, or a successful one that handed out nothing, raises the code.
void Require(bool ok, const char* code) {
    if (!ok) throw ebank::TException(code);
}

// A zero length passes the check; a null buffer or a negative length raises the code.
std::string BytesOf(const LibraryBuffer& buffer, int length, const char* code) {
    Require(buffer.Get() != nullptr && length >= 0, code);
    return ebank::BytesToString(reinterpret_cast<const unsigned char*>(buffer.Get()), length);
}

}  // namespace

CerModuleIntf::CerModuleIntf(platform::ModuleHandle module) : module_(module) {
    if (!componentcall::BindInOrder(module_, initialize_, uninitialize_, freeMemory_, generateSM2KeyPair_,
                                    generateCertRequest_, signDataByPfx_, signData_, sm3HashData_, sm4EncryptData_,
                                    sm4DecryptData_, getDnByCert_)) {
        throw ebank::TException("ET16029");
    }
}

// Does not call uninitialize_; that is left to whoever calls Uninitialize.
CerModuleIntf::~CerModuleIntf() { module_ = nullptr; }

void CerModuleIntf::Initialize() const { initialize_(); }

void CerModuleIntf::Uninitialize() const { uninitialize_(); }

std::string CerModuleIntf::GenerateSM2KeyPair() const {
    // Both holders exist before the call, so if only one key arrives, the exception still frees
    // it.
    LibraryBuffer publicKey(freeMemory_);
    LibraryBuffer privateKey(freeMemory_);
    const int rc = generateSM2KeyPair_(publicKey.Out(), privateKey.Out());
    Require(rc == kavro::kOk && publicKey.Get() != nullptr && privateKey.Get() != nullptr, "ET16030");
    // The public key comes first, then "|", then the private key.
    return std::string(publicKey.Get()) + "|" + privateKey.Get();
}

std::string CerModuleIntf::GenerateCertRequest(const std::string& publicKeyPem, const std::string& privateKeyPem,
                                               const std::string& subjectName, const std::string& digestName) const {
    LibraryBuffer request(freeMemory_);
    const int rc = generateCertRequest_(publicKeyPem.c_str(), privateKeyPem.c_str(), subjectName.c_str(),
                                        digestName.c_str(), request.Out());
    Require(rc == kavro::kOk && request.Get() != nullptr, "ET16030");
    return request.Get();
}

std::string CerModuleIntf::SM3HashData(const void* data, int length) const {
    LibraryBuffer digest(freeMemory_);
    int digestLength = 0;
    const int rc = sm3HashData_(static_cast<const char*>(data), length, digest.Out(), &digestLength);
    // The return code is checked before BytesOf looks at the buffer and length; both failures
    // raise the same code.
    Require(rc == kavro::kOk, "ET16033");
    return BytesOf(digest, digestLength, "ET16033");
}

std::string CerModuleIntf::SM4EncryptData(const void* data, int length, const void* key, int keyLength, int mode,
                                          int reserved) const {
    LibraryBuffer output(freeMemory_);
    int outputLength = 0;
    const int rc = sm4EncryptData_(static_cast<const char*>(data), length, static_cast<const char*>(key), keyLength,
                                   mode, reserved, output.Out(), &outputLength);
    Require(rc == kavro::kOk, "ET16034");
    return BytesOf(output, outputLength, "ET16034");
}

std::string CerModuleIntf::GetDnByCert(const std::string& certificatePem) const {
    LibraryBuffer name(freeMemory_);
    const int rc = getDnByCert_(certificatePem.c_str(), name.Out());
    Require(rc == kavro::kOk && name.Get() != nullptr, "ET16036");
    return name.Get();
}

// Writes the folded bytes without a terminator and reports no count, so out must have room for the
// whole folded result.
void FoldKeyHalves(const std::string& s, unsigned char* out) {
    const std::string folded = kavro::FoldKeyHalves(s);
    std::copy(folded.begin(), folded.end(), out);
}
