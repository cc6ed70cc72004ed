/*
 * Sets up a one-worker pool over a scripted host, so that a request given to an export ends in
 * ScriptedHost::Run and its answer comes back through the real pool. Run records the request,
 * waits if the test holds it, then asks the test's callback for the answer. SetUp installs the
 * store before the pool, and TearDown undoes both together with any recorded start-up failure.
 */
#include "tests/core/core_api_test_support.h"

#include "core/Qncoreapi.h"
#include "core/Qnthreaddata.h"
#include "intf/Qnutil_globals.h"

namespace coreapi_test {

bool ScriptedHost::Run(const std::string& request, std::string& text) {
    {
        // The lock covers the record alone, so Requests can be called while a worker is held
        // below.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    if (hold) {
        held_.Set();
        release_.Wait();
    }
    // By default the bank answers every request with a refusal.
    const Answer given = answer ? answer(ebank::EBStream(request)) : Answer{true, ReplyText({{"status", "ED00067"}})};
    text = given.text;
    return given.ok;
}

std::vector<std::string> ScriptedHost::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string ReplyText(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::EBStream reply;
    for (const auto& [name, value] : fields) reply.SetField(name, value);
    return reply.ToString();
}

void CoreApiTest::SetUp() {
    StoreBackedTest::SetUp();
    ebank::Ini hostSettings;
    hostSettings.SetValue("Application", "Version", "2.0.1");
    store_.SetIni("SYSCFG_DATA", hostSettings);
    gPubInfoIntf = &store_;
    log = std::make_unique<engine_test::A2LogCapture>();
    auto pool = std::make_shared<TThreadManager>(host);
    pool->AddWorkers(1);
    InstallThreadManager(pool);
}

void CoreApiTest::TearDown() {
    // A held worker waits for this event and could not finish, so it is let go before the pool is
    // released.
    host.Release();
    ReleaseThreadManager();
    gPubInfoIntf = nullptr;
    // A failure recorded by one test would make the exports refuse every call in the next.
    RecordStartup(true, "");
    log.reset();
}

engine_test::Outcome CoreApiTest::Login(const std::string& userName, const std::string& password,
                                        const std::string& mode) {
    char errBuf[256] = {};
    engine_test::Outcome outcome;
    outcome.result = QnLogin("1.0", userName.c_str(), password.c_str(), "PC-01", "C100001", "", "1", mode.c_str(),
                             errBuf);
    outcome.text = errBuf;
    return outcome;
}

}  // namespace coreapi_test
