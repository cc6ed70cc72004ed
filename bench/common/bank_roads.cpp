/*
 * Builds what the road benchmarks run against: a bank with a core loaded from a tree that points
 * at it, and a plain HTTPS road beside it. PlainRoad signs on once through a BankClient, then
 * gives each caller number its own curl handle carrying that session's header. A handle and its
 * reply buffer are used without a lock, so two threads must not post under the same caller number
 * at once.
 */
#include "bench/common/bank_roads.h"

#include <curl/curl.h>

#include <stdexcept>

#include "ebank/ebstream.h"
#include "tests/e2e/demo_messages.h"

namespace qnbench {

// The order is needed: the bank's port is known only once it runs, and HOST0 must be in the tree's
// configuration before the core is loaded from it.
void CoreOverBank::Start() {
    banksim::harness::BanksimConfig config;
    config.extraArguments = {"--threads", "600"};  // a kept connection holds a thread
    bank = std::make_unique<banksim::harness::BanksimProcess>(config);
    if (!bank->Start()) throw std::runtime_error(bank->LastError());
    tree = std::make_unique<e2e::StagedTree>();
    tree->SetSysConfig("APPLICATION.COMM", "HOST0", bank->Host0());
    core = std::make_unique<e2e::CoreLibrary>(tree->CoreLibrary());
    if (!core->Bound()) throw std::runtime_error(core->LoadError());
    main = std::make_unique<e2e::MainProgramSide>(tree->Bin());
}

namespace {

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    // curl takes any other count than the one it offered as a write error and ends the transfer.
    return size * count;
}

// curl_slist_append copies each string, so the vectors may go afterwards. The caller frees the
// list; no headers at all give null.
curl_slist* HeaderList(const std::vector<std::string>& first, const std::vector<std::string>& second = {}) {
    curl_slist* list = nullptr;
    for (const auto* part : {&first, &second}) {
        for (const std::string& header : *part) list = curl_slist_append(list, header.c_str());
    }
    return list;
}

}  // namespace

// The URL, CA path and headers are copied into members, but curl keeps only a pointer to the body:
// that string must outlive the connection and stay unchanged.
LeanConnection::LeanConnection(const banksim::harness::BanksimProcess& bank, const std::string& body,
                               const std::vector<std::string>& headers)
    : curl_(curl_easy_init()), fixed_(headers), url_(bank.Url()), caFile_(bank.CaFile()) {
    CURL* curl = curl_;
    if (curl == nullptr) throw std::runtime_error("curl_easy_init");
    headers_ = HeaderList(fixed_);
    reply_.reserve(4096);
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());  // the road keeps the body
    // With the size given, curl does not look for a terminating zero byte in the body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 120000L);
    // Keeps curl from using signals for its timeouts, which does not go with many calling threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply_);
}

LeanConnection::~LeanConnection() {
    // The handle still refers to the header list, so it goes first.
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
}

bool LeanConnection::Post(const std::vector<std::string>& extra) {
    CURL* curl = curl_;
    reply_.clear();
    // Setting CURLOPT_HTTPHEADER replaces the whole list, so the one-off list repeats the fixed
    // headers before the extra ones.
    curl_slist* once = extra.empty() ? nullptr : HeaderList(fixed_, extra);
    if (once != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, once);
    long status = 0;
    const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200 &&
                    reply_.find("AAAAAAA") != std::string::npos;
    // Put back after a failed call too; otherwise the handle would keep pointing at the freed
    // list.
    if (once != nullptr) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
        curl_slist_free_all(once);
    }
    return ok;
}

PlainRoad::PlainRoad(const banksim::harness::BanksimProcess& bank, const std::string& message) {
    ebank::EBStream gbk(message);
    const std::string action = gbk.GetValue("action");
    gbk.SetEncoding("GBK");
    // Must be final before the connections are made, as they hold pointers into it.
    body_ = banksim_test::GbkBytes(gbk);
    first_ = std::make_unique<banksim_test::BankClient>(bank);
    const banksim_test::HttpReply login = banksim_test::Login(*first_, e2e::kUser, e2e::kCustomer, e2e::kPassword);
    if (login.Status() != "AAAAAAA") throw std::runtime_error("plain login: " + login.Status());
    const std::vector<std::string> headers = {"Content-Type: text/xml; charset=GBK", "X-Qn-Action: " + action,
                                              "X-Qn-Session: " + first_->session};
    // All handles are set up in advance, but each opens its connection only with its first Post.
    while (static_cast<int>(connections_.size()) < kMostCallers) {
        connections_.push_back(std::make_unique<LeanConnection>(bank, body_, headers));
    }
}

PlainRoad::~PlainRoad() = default;

bool PlainRoad::Post(int caller, const std::vector<std::string>& extraHeaders) {
    // at() throws std::out_of_range for a caller outside 0 to 127; a negative number turns into a
    // huge index and is refused too.
    return connections_.at(static_cast<std::size_t>(caller))->Post(extraHeaders);
}

}  // namespace qnbench
