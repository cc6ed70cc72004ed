/*
 * Checks that PemBody returns the lines between a PEM header and footer, line ends included, and
 * that CertificatePem wraps a body so that PemBody gets it back.
 */
#include "platform/pem_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PemText, TheBodyIsTheLinesBetweenHeaderAndFooter) {
    struct Case {
        const char* pem;
        const char* body;
    };
    // With either frame line absent the body is empty, not partial; a footer that ends without a
    // newline still counts.
    const Case cases[] = {
        {"-----BEGIN CERTIFICATE REQUEST-----\nAAAA\nBBBB\n-----END CERTIFICATE REQUEST-----\n", "AAAA\nBBBB\n"},
        {"-----BEGIN CERTIFICATE REQUEST-----\nAAAA\n-----END CERTIFICATE REQUEST-----", "AAAA\n"},
        {"AAAA\n-----END CERTIFICATE REQUEST-----\n", ""},
        {"-----BEGIN CERTIFICATE REQUEST-----\nAAAA\n", ""},
        {"-----BEGIN CERTIFICATE-----", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::PemBody(c.pem), c.body) << c.pem;
}

TEST(PemText, ACertificatesFramingGivesItsBodyBack) {
    const std::string pem = platform::CertificatePem("AAAA\nBBBB\n");
    EXPECT_EQ(pem, "-----BEGIN CERTIFICATE-----\nAAAA\nBBBB\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(platform::PemBody(pem), "AAAA\nBBBB\n");
}

}  // namespace
