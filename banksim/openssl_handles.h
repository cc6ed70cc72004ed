/*
 * Ties each OpenSSL type to its free function through one stateless deleter, so a handle releases
 * its object on every return path, early failures included. The DER reader builds on these handles
 * and passes ownership to its caller.
 */
#pragma once
// Owning handles for the OpenSSL objects banksim keeps.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string_view>

#include "kavrobank/sm_algorithms.h"

namespace banksim {

// Overload resolution picks the free function from the pointer type. Wrap only pointers the code
// owns: one such as the result of X509_get_subject_name belongs to its certificate and would be
// freed twice.
struct OpenSslDeleter {
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_REQ* p) const { X509_REQ_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(X509_NAME* p) const { X509_NAME_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter>;
using CertificatePtr = std::unique_ptr<X509, OpenSslDeleter>;
using RequestPtr = std::unique_ptr<X509_REQ, OpenSslDeleter>;
using StorePtr = std::unique_ptr<X509_STORE, OpenSslDeleter>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, OpenSslDeleter>;
using NamePtr = std::unique_ptr<X509_NAME, OpenSslDeleter>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter>;

// Reads a DER object (d2i_X509, d2i_X509_REQ, ...) from its Base64 text;
// null unless the text decodes and the object takes every byte.
template <typename Object>
std::unique_ptr<Object, OpenSslDeleter> ReadBase64Der(std::string_view base64,
                                                      Object* (*decode)(Object**, const unsigned char**, long)) {
    std::string der;
    if (!kavro::Base64DecodeLines(base64, der) || der.empty()) return nullptr;
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    // The null first argument makes the decoder allocate a new object. It moves the cursor past
    // the bytes it used, which the next check relies on.
    std::unique_ptr<Object, OpenSslDeleter> object(decode(nullptr, &cursor, static_cast<long>(der.size())));
    // Refuses trailing data: if an object takes 300 of 301 bytes, the cursor stops one short of
    // the end and the handle frees the object on return.
    if (object && cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
    return object;
}

}  // namespace banksim
