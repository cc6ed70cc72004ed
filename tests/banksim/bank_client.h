#pragma once
// A small HTTPS client of banksim for the tests, over libcurl: one handle,
// so connections are kept alive, TLS verified against the bank's CA, GBK
// bodies and the session header.

#include <curl/curl.h>

#include <map>
#include <string>

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "server/controls/password_cipher.h"

namespace banksim_test {

struct HttpReply {
    CURLcode error = CURLE_OK;
    long httpStatus = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // the bytes as they came

    std::string Header(const std::string& lowerName) const;
    // The body read from GBK as a message; throws when it is not one.
    ebank::EBStream Message() const;
    std::string Status() const;
};

class BankClient {
public:
    explicit BankClient(const banksim::harness::BanksimProcess& bank, std::string path = "/QnServlet");
    ~BankClient();
    BankClient(const BankClient&) = delete;
    BankClient& operator=(const BankClient&) = delete;

    // Sends the message in GBK with the action header; keeps the session of a login.
    HttpReply Send(const std::string& action, const ebank::EBStream& request,
                   const std::map<std::string, std::string>& headers = {});
    HttpReply SendBytes(const std::string& action, const std::string& body,
                        const std::string& contentType = "text/xml; charset=GBK",
                        const std::map<std::string, std::string>& headers = {});

    void SetTimeoutMs(long milliseconds) { timeoutMs_ = milliseconds; }
    // Connections libcurl opened so far on this client.
    long ConnectionsOpened() const { return connectionsOpened_; }

    std::string session;  // sent as X-Qn-Session when not empty

private:
    CURL* curl_;
    std::string url_;
    std::string caFile_;
    long timeoutMs_ = 30000;
    long connectionsOpened_ = 0;
};

// The GBK bytes of a message declared as GBK.
std::string GbkBytes(const ebank::EBStream& message);

// The client's share of the bank identity, as staged.
std::string ReadClientFile(const std::string& name);

// A key exchange with the bank; null on failure.
std::unique_ptr<controls::PasswordCipherSession> ExchangeKeys(BankClient& client, envelope::CryptoMode mode);

// A login message with its "MaskField" list.
ebank::EBStream LoginRequest(const std::string& userName, const std::string& cstNo, const std::string& cstId,
                             const std::string& passwordText);

// A password change with its "MaskField" list; both texts sealed in that
// key exchange, as the window's controls share it.
ebank::EBStream ChangePasswordRequest(controls::PasswordCipherSession& keys, const std::string& userName,
                                      const std::string& oldPassword, const std::string& newPassword);

// Exchanges keys and logs in; the client keeps the session.
HttpReply Login(BankClient& client, const std::string& userName, const std::string& cstNo, const std::string& password,
                envelope::CryptoMode mode = envelope::CryptoMode::Sm2);

ebank::EBStream Message(std::initializer_list<std::pair<const char*, std::string>> fields);

}  // namespace banksim_test
