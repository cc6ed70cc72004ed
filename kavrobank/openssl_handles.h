#pragma once
// Owning handles for libcrypto objects, so that every way out of an operation
// frees what it made, and the memory-stream helpers the operations share.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <string_view>

#include "kavrobank/sm_algorithms.h"

namespace kavro {

template <auto Free>
struct OpenSslFree {
    template <class T>
    void operator()(T* object) const {
        Free(object);
    }
};

using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, OpenSslFree<X509_NAME_free>>;
using X509ReqPtr = std::unique_ptr<X509_REQ, OpenSslFree<X509_REQ_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE_free>>;
using X509StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OpenSslFree<X509_STORE_CTX_free>>;
using X509ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslFree<X509_EXTENSION_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OpenSslFree<PKCS7_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslFree<PKCS12_free>>;

struct X509StackFree {
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// Password callback for key readers: an encrypted key is refused instead of
// prompting on a terminal.
inline int NoPassword(char*, int, int, void*) { return -1; }

// A read-only memory stream over a zero-terminated text.
inline BioPtr TextStream(const char* text) { return BioPtr(BIO_new_mem_buf(text, -1)); }

inline BioPtr OutputStream() { return BioPtr(BIO_new(BIO_s_mem())); }

// What was written into a memory stream.
inline std::string StreamText(BIO* stream) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(stream, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Reads a DER object (d2i_X509, d2i_X509_REQ, ...) from its Base64 text;
// null unless the text decodes and the object takes every byte.
template <class Pointer, class Object>
Pointer ReadBase64Der(std::string_view base64, Object* (*decode)(Object**, const unsigned char**, long)) {
    std::string der;
    if (!Base64DecodeLines(base64, der) || der.empty()) return nullptr;
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    Pointer object(decode(nullptr, &cursor, static_cast<long>(der.size())));
    if (object && cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
    return object;
}

}  // namespace kavro
