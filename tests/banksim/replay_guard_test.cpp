// The freshness of signed requests and the kept chain checks, without a server.

#include <gtest/gtest.h>

#include "banksim/bank_identity.h"
#include "banksim/certificate_issuer.h"
#include "banksim/replay_guard.h"
#include "banksim/signature_check.h"
#include "banksim/testing/banksim_process.h"
#include "components/password_envelope/crypto_primitives.h"
#include "kavrobank/sm_algorithms.h"
#include "test_crypto.h"

namespace banksim_test {
namespace {

using banksim::Freshness;
using banksim::ReplayGuard;
using Steady = std::chrono::steady_clock;

// The bank's time in each Admit call below, so an offset such as 301 s is exact whatever the
// machine's clock says.
constexpr std::int64_t kNow = 1798848000;
const std::string kNonce(32, 'a');

// The rows share one guard and must keep their order: admitting the nonce of 'a's in the first row
// is what makes the next two Seen, and the nonce of 'd's is refused for its time before a later
// row admits it.
TEST(ReplayGuard, RefusesASeenNonceAndATimeFarFromTheBanks) {
    const struct {
        const char* what;
        std::string nonce;
        std::string time;
        Freshness expected;
    } cases[] = {
        {"fresh", kNonce, std::to_string(kNow), Freshness::Fresh},
        {"the same nonce", kNonce, std::to_string(kNow), Freshness::Seen},
        {"the same nonce in capitals", std::string(32, 'A'), std::to_string(kNow), Freshness::Seen},
        {"300 s behind", std::string(32, 'b'), std::to_string(kNow - 300), Freshness::Fresh},
        {"300 s ahead", std::string(32, 'c'), std::to_string(kNow + 300), Freshness::Fresh},
        {"301 s behind", std::string(32, 'd'), std::to_string(kNow - 301), Freshness::TimeOff},
        {"301 s ahead", std::string(32, 'e'), std::to_string(kNow + 301), Freshness::TimeOff},
        {"a refused time leaves the nonce unused", std::string(32, 'd'), std::to_string(kNow), Freshness::Fresh},
        {"31 digits", std::string(31, 'f'), std::to_string(kNow), Freshness::Malformed},
        {"not hex", std::string(32, 'g'), std::to_string(kNow), Freshness::Malformed},
        {"no time", std::string(32, '1'), "", Freshness::Malformed},
        {"time not a number", std::string(32, '1'), "12ab", Freshness::Malformed},
        {"negative time", std::string(32, '1'), "-5", Freshness::Malformed},
        {"time of 20 digits", std::string(32, '1'), std::string(20, '9'), Freshness::Malformed},
    };
    ReplayGuard guard;
    // One arrival for the whole table, so that no nonce grows old between rows. The request's own
    // time is measured against kNow, while the age of a kept nonce follows the arrival.
    const Steady::time_point arrival = Steady::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(guard.Admit(c.nonce, c.time, kNow, arrival), c.expected);
    }
}

TEST(ReplayGuard, KeepsNoncesTenMinutesWithinItsBound) {
    ReplayGuard guard(2);
    const Steady::time_point start = Steady::now();
    const std::string now = std::to_string(kNow);
    EXPECT_EQ(guard.Admit(std::string(32, '1'), now, kNow, start), Freshness::Fresh);
    EXPECT_EQ(guard.Admit(std::string(32, '2'), now, kNow, start + std::chrono::seconds(1)), Freshness::Fresh);
    // The refused '3' must not be recorded: it comes back as Fresh at 600 s, where a kept one
    // would be Seen.
    EXPECT_EQ(guard.Admit(std::string(32, '3'), now, kNow, start + std::chrono::seconds(2)), Freshness::Full)
        << "full: refused rather than forgetting a nonce early";
    // Still full, and one second short of ten minutes. The answer is Seen rather than Full, so a
    // known nonce is recognised even when there is no room.
    EXPECT_EQ(guard.Admit(std::string(32, '1'), now, kNow, start + std::chrono::seconds(599)), Freshness::Seen);
    // Ten minutes on, the first nonce is dropped and its room is free.
    EXPECT_EQ(guard.Admit(std::string(32, '3'), now, kNow, start + std::chrono::seconds(600)), Freshness::Fresh);
    // The '1' is forgotten by now, so it is no longer Seen, but '3' took its place and '2' is 599
    // s old: both places are held.
    EXPECT_EQ(guard.Admit(std::string(32, '1'), now, kNow, start + std::chrono::seconds(600)), Freshness::Full);
    EXPECT_EQ(guard.Admit(std::string(32, '2'), now, kNow, start + std::chrono::seconds(601)), Freshness::Fresh)
        << "the second one's ten minutes are over too";
}

class SignatureCheckerTest : public ::testing::Test {
protected:
    // A failed ASSERT_TRUE ends SetUp and GoogleTest then skips the test body, so Issue can
    // dereference identity_ without a check of its own.
    void SetUp() override {
        std::string error;
        identity_ = banksim::BankIdentity::Load(banksim::harness::DefaultIdentityFolder(), error);
        ASSERT_TRUE(identity_) << error;
        key_ = MakeSm2Key();
    }
    // Each certificate is for key_, so Check can sign for any of them. A negative validDays gives
    // one that has already expired.
    std::string Issue(int validDays) {
        banksim::IssuedCertificate issued;
        EXPECT_EQ(banksim::IssueCloudCertificate(*identity_, RequestBody(key_.get(), "ECSERVER"), "C=CN,CN=test",
                                                 validDays, issued),
                  banksim::IssueResult::Issued);
        return CertificateHeader(CertificateFromBody(issued.base64Body).get());
    }
    banksim::SignatureState Check(const banksim::SignatureChecker& checker, const std::string& certificate,
                                  const std::string& data) {
        return checker.Check(certificate, kavro::Base64Encode(SignSm2(key_.get(), data)), data).state;
    }
    std::unique_ptr<banksim::BankIdentity> identity_;
    kavro::EvpPkeyPtr key_;
};

TEST_F(SignatureCheckerTest, AVerifiedCertificateCostsOneChainCheck) {
    const banksim::SignatureChecker checker(*identity_);
    const std::string certificate = Issue(30);
    // Five different texts under one certificate: the count of 1 below holds only if the chain
    // result is kept by certificate and not by signed data.
    for (int request = 0; request < 5; ++request)
        EXPECT_EQ(Check(checker, certificate, "request " + std::to_string(request)), banksim::SignatureState::Valid);
    EXPECT_EQ(checker.ChainChecks(), 1u);
    // Each signature is still checked.
    EXPECT_EQ(checker.Check(certificate, kavro::Base64Encode(SignSm2(key_.get(), "a")), "b").state,
              banksim::SignatureState::Invalid);

    // One chain check so far; both rounds with the expired certificate add one each, which gives
    // 3. Were the refusal kept, the count would stop at 2.
    const std::string expired = Issue(-1);
    for (int request = 0; request < 2; ++request)
        EXPECT_EQ(Check(checker, expired, "x"), banksim::SignatureState::Untrusted);
    EXPECT_EQ(checker.ChainChecks(), 3u) << "a refused certificate is never kept";
}

TEST_F(SignatureCheckerTest, KeptCertificatesAreBounded) {
    const banksim::SignatureChecker checker(*identity_, 1);
    const std::string first = Issue(30);
    const std::string second = Issue(30);
    // With room for one, the certificates push each other out: first, second, first, second makes
    // four chain checks. Were both kept, the second round would add none and the count would stay
    // at 2.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Check(checker, first, "x"), banksim::SignatureState::Valid);
        EXPECT_EQ(Check(checker, second, "x"), banksim::SignatureState::Valid);
    }
    EXPECT_EQ(checker.ChainChecks(), 4u);
}

}  // namespace
}  // namespace banksim_test
