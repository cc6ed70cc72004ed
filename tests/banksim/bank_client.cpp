#include "bank_client.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ebank/exception.h"
#include "ebank/list.h"
#include "platform/text_codec.h"

namespace banksim_test {

namespace {

// libcurl hands the body over in pieces, so this appends. A returned count other than the one
// received would abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Gets one header line per call. The status line and the closing blank line have no colon and are
// skipped; "X-Qn-Session: ab" is stored as "x-qn-session" with "ab", and a repeated name keeps its
// last value.
size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
    const std::string line(data, size * count);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // For an empty value nothing is found, and npos + 1 wraps to 0, so the line end is erased
        // as well.
        value.erase(value.find_last_not_of("\r\n") + 1);
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value;
    }
    return size * count;
}

}  // namespace

std::string HttpReply::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

// Converts and parses the body anew on each call.
ebank::EBStream HttpReply::Message() const { return ebank::EBStream(platform::GbkToUtf8(body)); }

// A body that does not parse becomes a marker text, so a comparison in a test fails readably
// instead of throwing.
std::string HttpReply::Status() const {
    try {
        return Message().GetValue("status");
    } catch (const ebank::TException&) {
        return "<not a message>";
    }
}

BankClient::BankClient(const banksim::harness::BanksimProcess& bank, std::string path)
    : curl_(curl_easy_init()), url_(bank.Url(path)), caFile_(bank.CaFile()) {}

BankClient::~BankClient() { curl_easy_cleanup(curl_); }

HttpReply BankClient::Send(const std::string& action, const ebank::EBStream& request,
                           const std::map<std::string, std::string>& headers) {
    return SendBytes(action, GbkBytes(request), "text/xml; charset=GBK", headers);
}

// A failed transfer does not throw: the curl code is left in error, and httpStatus stays 0 when no
// response arrived.
HttpReply BankClient::SendBytes(const std::string& action, const std::string& body, const std::string& contentType,
                                const std::map<std::string, std::string>& headers) {
    HttpReply reply;
    curl_slist* list = nullptr;
    list = curl_slist_append(list, ("Content-Type: " + contentType).c_str());
    // An empty action or session leaves its header out altogether, which is how a request without
    // a session is made.
    if (!action.empty()) list = curl_slist_append(list, ("X-Qn-Action: " + action).c_str());
    if (!session.empty()) list = curl_slist_append(list, ("X-Qn-Session: " + session).c_str());
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    // libcurl keeps only this pointer, so body must live until the transfer ends. The explicit
    // size lets it hold zero bytes.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply.headers);
    reply.error = curl_easy_perform(curl_);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
    // The count is of new connections for this transfer alone, 0 when a kept one was reused, hence
    // the running sum.
    long opened = 0;
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &opened);
    connectionsOpened_ += opened;
    curl_slist_free_all(list);
    // A reply without a token leaves the earlier session in place, so a refused login does not
    // clear it.
    const std::string token = reply.Header("x-qn-session");
    if (!token.empty()) session = token;
    return reply;
}

// Works on a copy because declaring the encoding changes the message; the declaration has to agree
// with the bytes sent.
std::string GbkBytes(const ebank::EBStream& message) {
    ebank::EBStream copy(message);
    copy.SetEncoding("GBK");
    return platform::Utf8ToGbk(copy.ToString());
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadClientFile(const std::string& name) {
    std::ifstream file(banksim::harness::ClientSysDataFolder() + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Any status but "AAAAAAA" gives null. The returned session already holds both randoms, so callers
// can seal with it at once.
std::unique_ptr<controls::PasswordCipherSession> ExchangeKeys(BankClient& client, envelope::CryptoMode mode) {
    auto session = std::make_unique<controls::PasswordCipherSession>();
    session->SetServerKey(static_cast<int>(mode),
                          ReadClientFile(mode == envelope::CryptoMode::Sm2 ? "BankSM2.pub" : "BankRSA.crt"));
    const HttpReply reply = client.Send("SYGETKEY", Message({{"PASSGUARD_CLIENT_RANDOM", session->ClientRandom()}}));
    if (reply.Status() != "AAAAAAA") return nullptr;
    session->SetServerRandom(reply.Message().GetValue("PASSGUARD_SERVER_RANDOM"));
    return session;
}

ebank::EBStream ChangePasswordRequest(controls::PasswordCipherSession& keys, const std::string& userName,
                                      const std::string& oldPassword, const std::string& newPassword) {
    ebank::EBStream request = Message({{"action", "QNCHGPWD"}, {"userName", userName}, {"timeStamp", "12:00:00"}});
    ebank::List mask;
    mask.SetAttribute("name", "MaskField");
    ebank::Row row;
    row.SetField(ebank::Field("oldPassWord", keys.Seal(oldPassword)));
    row.SetField(ebank::Field("newPassWord", keys.Seal(newPassword)));
    mask.AddRow(row);
    request.AddList(mask);
    return request;
}

// passwordText is sent as it stands: a text sealed by the caller or the token of an earlier login.
// The "encrypted" marks only describe it; nothing is encrypted here.
ebank::EBStream LoginRequest(const std::string& userName, const std::string& cstNo, const std::string& cstId,
                             const std::string& passwordText) {
    ebank::EBStream request = Message({{"action", "QNUSRLGN"},
                                       {"userName", userName},
                                       {"version", "1.0"},
                                       {"ComputerID", "test-machine"},
                                       {"cstNo", cstNo},
                                       {"cstId", cstId},
                                       {"fileCert", "1"},
                                       {"ClientVer", "1.0.0"},
                                       {"LGNNEWFLAG", "1"}});
    ebank::List mask;
    mask.SetAttribute("name", "MaskField");
    mask.SetAttribute("encrypted", "y");
    ebank::Row row;
    ebank::Field password("passWord", passwordText);
    password.SetAttribute("encrypted", "y");
    row.SetField(password);
    mask.AddRow(row);
    request.AddList(mask);
    return request;
}

HttpReply Login(BankClient& client, const std::string& userName, const std::string& cstNo, const std::string& password,
                envelope::CryptoMode mode) {
    auto keys = ExchangeKeys(client, mode);
    // A failed exchange is reported as a receive error, so callers have a single kind of result to
    // check.
    if (!keys) return HttpReply{CURLE_RECV_ERROR, 0, {}, "key exchange failed"};
    return client.Send("QNUSRLGN", LoginRequest(userName, cstNo, "", keys->Seal(password)));
}

ebank::EBStream Message(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::EBStream message;
    for (const auto& [name, value] : fields) message.SetField(name, value);
    return message;
}

}  // namespace banksim_test
