#pragma once
// Distinguished names in both directions: the key=value,key=value text of a
// request's subject, and the subject of a certificate as one line.

#include <openssl/x509.h>

#include <string>

namespace kavro {

// Appends the entries of the name text to the name, values converted from
// GBK to UTF-8 and stored as UTF8String. Pieces that are not key=value, and
// keys libcrypto does not know, are left out. False when either is missing.
bool AddNameEntries(const char* text, X509_NAME* name);

// The subject of a PEM certificate as "C=CN,O=x,CN=y" (libcrypto's one-line
// form with its separators made commas). A result code of the library.
int SubjectLineOf(const char* certificatePem, std::string& line);

}  // namespace kavro
