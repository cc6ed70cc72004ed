#pragma once
// The core's exports without the module: the staged configuration store in
// place of the start-up's, a worker pool whose answers the test scripts, and
// the core's day log captured.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Qnworkerthread.h"
#include "ebank/ebstream.h"
#include "platform/event.h"
#include "tests/components/store_backed_test.h"
#include "tests/core/engine_test_support.h"

namespace coreapi_test {

// What a scripted worker answers: a reply text, or an error text.
struct Answer {
    bool ok = true;
    std::string text;
};

// Workers that record each request and answer as the test says; with `hold`
// set a request waits on the worker until Release.
class ScriptedHost : public TWorkerHost {
public:
    bool OpenChannel(std::string&) override { return true; }
    void CloseChannel() override {}
    bool Run(const std::string& request, std::string& text) override;

    std::vector<std::string> Requests();
    // Waits until a held request is on a worker.
    void WaitUntilHeld() { held_.Wait(); }
    void Release() { release_.Set(); }

    std::function<Answer(const ebank::EBStream& request)> answer;
    bool hold = false;

private:
    std::mutex mutex_;
    std::vector<std::string> requests_;
    platform::Event held_;
    platform::Event release_;
};

// A reply message of the given fields.
std::string ReplyText(std::initializer_list<std::pair<const char*, std::string>> fields);

class CoreApiTest : public componenttest::StoreBackedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // What QnLogin gives for the arguments.
    engine_test::Outcome Login(const std::string& userName = "demo01", const std::string& password = "QG1:secret",
                               const std::string& mode = "login");

    ScriptedHost host;
    std::unique_ptr<engine_test::A2LogCapture> log;
};

// The error buffer after a call, and its result.
struct Call {
    int result = -1;
    std::string errBuf;
};

}  // namespace coreapi_test
