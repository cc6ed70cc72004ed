/*
 * Runs entry points for the tests and reads the day log back. A capture object points two global
 * log settings at a folder of its own and resets them when destroyed, so captures must not overlap
 * and the code under test has to run within the object's lifetime. The entry helper copies a
 * successful reply and releases its buffer before returning, so a test gets plain values and has
 * nothing to free.
 */
#include "tests/core/engine_test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "intf/Qnlog.h"

namespace engine_test {

A2LogCapture::A2LogCapture() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = (std::filesystem::temp_directory_path() /
               ("qncore-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name()))
                  .string();
    std::filesystem::remove_all(folder_);
    gLogFolder = folder_ + "/";
    gA2LogEnabled = true;
}

A2LogCapture::~A2LogCapture() {
    gA2LogEnabled = false;
    gLogFolder.clear();
    std::filesystem::remove_all(folder_);
}

std::string A2LogCapture::Text() const {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

Outcome CallEntry(ReplyEntry entry, const std::string& request) {
    Outcome outcome;
    char errBuf[256] = {};
    char* reply = nullptr;
    int replyLen = 0;
    outcome.result = entry(request.c_str(), &reply, &replyLen, errBuf);
    if (outcome.result != 1) {
        EXPECT_EQ(reply, nullptr);
        outcome.text = errBuf;
        return outcome;
    }
    outcome.text.assign(reply, static_cast<std::size_t>(replyLen));
    outcome.replyLen = replyLen;
    outcome.zeroTerminated = reply[replyLen] == '\0';
    FreeReplyBuffer(reply);
    return outcome;
}

bool A2LogCapture::InOrder(std::initializer_list<std::string> bodies) const {
    const std::string text = Text();
    std::size_t from = 0;
    for (const std::string& body : bodies) {
        // The closing bracket and line end belong to the pattern, so a longer line that merely
        // starts with the text does not match. Other lines may lie between two matches.
        const std::size_t at = text.find(" * [" + body + "]\r\n", from);
        if (at == std::string::npos) return false;
        from = at + body.size();
    }
    return true;
}

}  // namespace engine_test
