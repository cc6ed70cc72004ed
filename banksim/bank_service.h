#pragma once
// The bank's answers: one message in, one message out. Transport, GBK and the
// fault switches belong to the HTTP front; this is only the bank's logic.

#include <string>

#include "banksim/bank_data.h"
#include "banksim/bank_identity.h"
#include "banksim/bank_state.h"
#include "banksim/replay_guard.h"
#include "banksim/signature_check.h"
#include "ebank/ebstream.h"

namespace banksim {

struct BankRequest {
    std::string action;
    ebank::EBStream message;
    std::string body;          // the bytes as they arrived, which the client signed
    std::string sessionToken;  // X-Qn-Session
    std::string certificate;   // X-Qn-Cert
    std::string signature;     // X-Qn-Sign
    std::string nonce;         // X-Qn-Nonce
    std::string time;          // X-Qn-Time
};

struct BankReply {
    int httpStatus = 200;
    ebank::EBStream message;
    std::string sessionToken;  // set by a successful login
    // For the request log.
    std::string userName;
    SignatureState signature = SignatureState::Absent;
    SessionLookup session = SessionLookup::Missing;
};

class BankService {
public:
    BankService(const BankData& data, BankState& state, const BankIdentity& identity);

    BankReply Handle(const BankRequest& request);

    // Whether the action is one banksim answers (built in or in the table).
    bool Knows(const std::string& action) const;

private:
    struct Context;

    bool NeedsSession(const std::string& action) const;
    const char* SignatureRefusal(const Context& context) const;
    std::vector<std::string> CertificateNumbersOf(const std::string& userName) const;

    void Login(Context& context);
    void Logout(Context& context);
    void LoginStatus(Context& context);
    void ChangePassword(Context& context);
    void CustomerList(Context& context);
    void KeyExchange(Context& context);
    void IssueCertificate(Context& context);
    void SyncParameterFile(Context& context);
    void PaymentQuery(Context& context);
    void CompanyTransaction(Context& context, const TransactionRecord& transaction);
    void Payment(Context& context, const TransactionRecord& transaction);
    ebank::EBStream TableReply(const Context& context, const TransactionRecord& transaction);
    // Refuses a signed request whose nonce or time is not fresh.
    const char* FreshnessRefusal(const BankRequest& request, SignatureState& signature);

    // Opens a password-control text; on failure sets the reply status.
    bool OpenPassword(Context& context, const std::string& text, std::string& password);
    void AddCertificateLists(Context& context, const std::string& customer);
    void AddParameterFileList(Context& context);

    const BankData& data_;
    BankState& state_;
    const BankIdentity& identity_;
    SignatureChecker signatures_;
    ReplayGuard replays_;
};

}  // namespace banksim
