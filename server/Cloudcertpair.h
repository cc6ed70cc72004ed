#pragma once
// The cloud certificate and its sealed private key kept as one: a download
// replaces both in one rename, so a crash leaves either the old pair or the
// new one, never a certificate of one download beside the key of another.
// Installations that still hold the two separate files are read as before.

#include <string>
#include <vector>

struct CloudCertificatePair {
    std::string certificate;  // the Base64 body of the certificate
    std::string privateKey;   // the key sealed under the machine's key
};

// Where the pair file lives: beside the two files of earlier downloads.
std::string CloudCertificatePairPath(const std::string& programFolder);

// The pair file when there is one, else the two separate files (each half
// that reads is filled in); false when neither gives a whole pair (a pair
// file that does not parse counts as none).
bool ReadCloudCertificatePair(const std::string& programFolder, CloudCertificatePair& pair);
// Whether ReadCloudCertificatePair would find a pair.
bool CloudCertificatePresent(const std::string& programFolder);
// The files whose presence means the certificate is there: the pair file
// once it exists, else the two separate files.
std::vector<std::string> CloudCertificateWatchedFiles(const std::string& programFolder);

// Replaces the stored pair in one step (owner-only file); the separate
// files of an earlier download are removed afterwards. True once the new
// pair is in place.
bool StoreCloudCertificatePair(const std::string& programFolder, const CloudCertificatePair& pair);

// The pair file's bytes and their reading; Parse fails on anything that is
// not exactly one encoded pair.
std::string EncodeCloudCertificatePair(const CloudCertificatePair& pair);
bool ParseCloudCertificatePair(const std::string& bytes, CloudCertificatePair& pair);

// Whether the sealed key opens with the machine information to a key that is
// not the certificate's (a certificate that does not parse included). A key
// that does not open is not judged here: the sign-on refuses it where it is used.
bool CloudCertificateKeyMismatch(const CloudCertificatePair& pair, const std::string& machineInfo);
// The code of a pair whose key is not its certificate's: download again.
inline constexpr char kCloudPairMismatch[] = "ED10504";
