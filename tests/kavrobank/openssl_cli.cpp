#include "openssl_cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace openssl_cli {

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One line of asn1parse output: "offset:d=depth  hl=h l=  n kind: tag [rest]".
struct Asn1Line {
    std::size_t offset = 0;
    int depth = 0;
    std::size_t headerLength = 0;
    std::size_t length = 0;
    std::string text;  // everything after the lengths
};

bool ParseLine(const std::string& line, Asn1Line& parsed) {
    int depth = 0;
    unsigned long offset = 0, header = 0, length = 0;
    int consumed = 0;
    if (std::sscanf(line.c_str(), " %lu:d=%d hl=%lu l= %lu %n", &offset, &depth, &header, &length, &consumed) < 4)
        return false;
    parsed = {offset, depth, header, length, line.substr(static_cast<std::size_t>(consumed))};
    return true;
}

std::string HexDumpOf(const std::string& text) {
    const std::size_t at = text.find("[HEX DUMP]:");
    return at == std::string::npos ? std::string() : text.substr(at + 11);
}

}  // namespace

TempFiles::~TempFiles() {
    for (const std::string& path : paths_) std::remove(path.c_str());
}

std::string TempFiles::Path(const std::string& name) {
    // Unique across every set of files of the process, nested or not.
    static std::atomic<unsigned> next{0};
    paths_.push_back(::testing::TempDir() + "cli_" + std::to_string(::getpid()) + "_" + std::to_string(next++) + "_" +
                     name);
    return paths_.back();
}

std::string TempFiles::Write(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string Run(const std::string& arguments) {
    const std::string command = "openssl " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot run openssl";
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

bool RequestVerifies(const std::string& requestPem, const std::string& distinguishingId) {
    TempFiles files;
    const std::string output = Run("req -in '" + files.Write("request.pem", requestPem) +
                                   "' -noout -verify -vfyopt distid:" + distinguishingId);
    EXPECT_TRUE(output.find("verify OK") != std::string::npos || output.find("verify failure") != std::string::npos)
        << output;
    return output.find("verify OK") != std::string::npos;
}

bool SignatureVerifies(const std::string& publicKeyPem, const std::string& data, const std::string& signatureDer,
                       const std::string& distinguishingId) {
    TempFiles files;
    const std::string output =
        Run("pkeyutl -verify -pubin -inkey '" + files.Write("public.pem", publicKeyPem) + "' -rawin -digest sm3 -in '" +
            files.Write("data.bin", data) + "' -sigfile '" + files.Write("signature.der", signatureDer) +
            "' -pkeyopt distid:" + distinguishingId);
    EXPECT_TRUE(output.find("Signature Verified Successfully") != std::string::npos ||
                output.find("Signature Verification Failure") != std::string::npos)
        << output;
    return output.find("Signature Verified Successfully") != std::string::npos;
}

std::string RsToDer(const std::string& rs) {
    // INTEGER r, INTEGER s: unsigned big-endian, leading zeros dropped, a zero
    // put back in front of a high bit.
    auto integer = [](std::string value) {
        while (value.size() > 1 && value[0] == '\0' && (static_cast<unsigned char>(value[1]) & 0x80) == 0)
            value.erase(0, 1);
        if (static_cast<unsigned char>(value[0]) & 0x80) value.insert(0, 1, '\0');
        return std::string{'\x02', static_cast<char>(value.size())} + value;
    };
    const std::string body = integer(rs.substr(0, 32)) + integer(rs.substr(32, 32));
    return std::string{'\x30', static_cast<char>(body.size())} + body;
}

std::string Sm3Hex(const std::string& data) {
    TempFiles files;
    const std::string output = Run("dgst -sm3 -r '" + files.Write("data.bin", data) + "'");
    return output.substr(0, output.find(' '));
}

bool ParseSignerInfo(const std::string& pkcs7Pem, SignerInfoParts& parts) {
    TempFiles files;
    const std::string derPath = files.Path("signed.der");
    const std::string listing = Run("asn1parse -in '" + files.Write("signed.pem", pkcs7Pem) + "' -out '" + derPath + "'");
    const std::string der = ReadFile(derPath);

    // ContentInfo, [0], SignedData, signerInfos, SignerInfo: the signed
    // attributes are the [0] at depth 5, after the certificates; the
    // signature is the OCTET STRING that follows them at that depth.
    std::istringstream lines(listing);
    Asn1Line attributes;
    bool found = false;
    bool digestNext = false;
    parts = SignerInfoParts();
    for (std::string text; std::getline(lines, text);) {
        Asn1Line line;
        if (!ParseLine(text, line)) continue;
        if (line.depth == 5 && line.text.find("cont [ 0 ]") != std::string::npos) {
            attributes = line;
            found = true;
            parts.signatureDer.clear();
        } else if (found && line.depth == 5 && line.text.find("OCTET STRING") != std::string::npos) {
            parts.signatureDer = Unhex(HexDumpOf(line.text));
        } else if (line.text.find(":messageDigest") != std::string::npos) {
            digestNext = true;
        } else if (digestNext && line.text.find("OCTET STRING") != std::string::npos) {
            parts.messageDigestHex = HexDumpOf(line.text);
            for (char& c : parts.messageDigestHex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            digestNext = false;
        }
    }
    if (!found || attributes.offset + attributes.headerLength + attributes.length > der.size()) return false;
    parts.signedAttributesAsSet = der.substr(attributes.offset, attributes.headerLength + attributes.length);
    if (static_cast<unsigned char>(parts.signedAttributesAsSet[0]) != 0xA0) return false;
    parts.signedAttributesAsSet[0] = '\x31';
    return !parts.signatureDer.empty() && !parts.messageDigestHex.empty();
}

}  // namespace openssl_cli
