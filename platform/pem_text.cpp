#include "platform/pem_text.h"

namespace platform {

std::string PemBody(std::string_view pem) {
    if (pem.substr(0, 11) != "-----BEGIN ") return std::string();
    const std::size_t bodyStart = pem.find('\n');
    if (bodyStart == std::string_view::npos) return std::string();
    const std::size_t footer = pem.find("-----END ", bodyStart);
    if (footer == std::string_view::npos) return std::string();
    return std::string(pem.substr(bodyStart + 1, footer - bodyStart - 1));
}

std::string CertificatePem(std::string_view body) {
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    pem.append(body);
    pem += "-----END CERTIFICATE-----\n";
    return pem;
}

}  // namespace platform
