// What the day log keeps of a request on the listener's road: one line per
// event whatever the body holds, the whole request when it went on to the
// core, and no wait and no stray write when another user planted something
// at the day file's name.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "platform/text_codec.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "tests/platform/child_process.h"
#include "tests/server/fake_core_client.h"
#include "tests/server/server_test_support.h"

namespace {

namespace fs = std::filesystem;

// A caller waits no longer than this for an answer from the scripted core.
constexpr auto kAnswered = std::chrono::seconds(1);
constexpr const char* kBalance = "<stream><action>QNQRYBAL</action><acctNo>6222</acctNo></stream>";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RequestLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ebank::Ini texts;
        texts.SetValue("ED10", "ED10314", "请求报文根节点错误");
        servertest::StagedComponents::Get().SetErrorTexts(texts);
        gSysCfgRow.Clear();
        gSysCfgRow.SetField(ebank::Field("Version", "3"));
        gEnableWhiteList = false;
        gWhiteList.Clear();
        PublishListenerSettings();
        std::string pattern = (fs::temp_directory_path() / "request_log.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
        folder_ = root_ / "log";
        gLogFolder = folder_.string() + "/";
        gCoreConfigRow.SetField(ebank::Field("LogFlag", "Y"));
    }
    void TearDown() override {
        gLogFolder.clear();
        gLogFileName = "";
        gCoreConfigRow.Clear();
        gSysCfgRow.Clear();
        PublishListenerSettings();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string Status(const std::string& body) {
        return ebank::EBStream(platform::GbkToUtf8(handler_.HandlePost(body).body)).GetValue("status");
    }

    // Every main-program day file of the folder, so a test across midnight still finds its lines.
    std::string DayLog() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.size() == 12 && name.ends_with(".LOG") && entry.is_regular_file()) text += ReadFile(entry.path());
        }
        return text;
    }

    fs::path root_;
    fs::path folder_;
    servertest::FakeCoreClient client_;
    TQnHttpReq processor_{client_};
    TQnRequestHandler handler_{processor_, client_};
};

TEST_F(RequestLogTest, ABodyCannotForgeALineOfItsOwn) {
    const std::string forged = "<2027-01-02 - 00:00:00:000>(1) * 返回的报文:[<stream><status>AAAAAAA</status></stream>]";
    const struct {
        const char* what;
        std::string body;
        std::string status;
    } cases[] = {
        {"carried to the core",
         "<stream><action>QNQRYBAL</action><memo><![CDATA[x\r\n" + forged + "\r\n]]></memo></stream>", "AAAAAAA"},
        {"refused before it", "<request><memo>x\n" + forged + "\n</memo></request>", "ED10315"},
        {"a lone carriage return", "<request>x\r" + forged + "</request>", "ED10315"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        EXPECT_EQ(Status(c.body), c.status) << c.what;
        std::istringstream lines(DayLog());
        int count = 0;
        for (std::string line; std::getline(lines, line, '\n'); ++count) {
            EXPECT_NE(line.rfind("<2027-01-02 - 00:00:00:000>(1)", 0), 0u) << c.what << ": " << line;
            EXPECT_EQ(line.find('\r'), line.size() - 1) << c.what << ": " << line;
        }
        EXPECT_GE(count, 2) << c.what;
        EXPECT_NE(DayLog().find(forged), std::string::npos) << c.what;  // kept, inside its line
    }
}

TEST_F(RequestLogTest, ACarriedRequestIsLoggedWholeARefusedOneIsCut) {
    const std::string memo(200000, 'm');
    const std::string carried = "<stream><action>QNQRYBAL</action><memo>" + memo + "</memo></stream>";
    const std::string refused = "<request><memo>" + memo + "</memo></request>";
    const struct {
        const char* what;
        const std::string& body;
        std::string status;
        bool whole;
    } cases[] = {{"carried", carried, "AAAAAAA", true}, {"refused", refused, "ED10314", false}};
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        EXPECT_EQ(Status(c.body), c.status) << c.what;
        const std::string text = DayLog();
        const std::string cut = c.body.substr(0, kMaxLoggedBodyBytes) + kLoggedBodyCut + std::to_string(c.body.size());
        EXPECT_EQ(text.find("收到的报文:[" + c.body + "]\r\n") != std::string::npos, c.whole) << c.what;
        EXPECT_EQ(text.find("收到的报文:[" + cut + "]\r\n") != std::string::npos, !c.whole) << c.what;
    }
    EXPECT_EQ(client_.Received().size(), 1u);
}

TEST_F(RequestLogTest, UnderUmaskZeroTheDayLogIsOursAlone) {
    const mode_t before = ::umask(0);
    const std::string status = Status(kBalance);
    ::umask(before);
    EXPECT_EQ(status, "AAAAAAA");
    struct stat info {};
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    std::string day;
    for (const auto& entry : fs::directory_iterator(folder_)) day = entry.path().string();  // the one day file
    ASSERT_EQ(::stat(day.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (testsupport::CanSwitchUser()) {
        EXPECT_NE(testsupport::AsAnotherUser([&day] { return ::mkfifo((day + ".planted").c_str(), 0666) == 0 ? 0 : 1; }), 0);
    }
}

// The folder others may write (as an older version made it under umask 0);
// another user plants a FIFO or a symbolic link to a private file of ours at
// today's day file. The request is still answered at once, the line is
// dropped and counted, and the private file is untouched.
TEST_F(RequestLogTest, APlantedDayFileNeitherHoldsNorSteersARequest) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string victim = (root_ / "victim").string();
    const struct {
        const char* what;
        std::function<int(const std::string& day)> plant;
    } cases[] = {
        {"FIFO", [](const std::string& day) { return ::mkfifo(day.c_str(), 0666) == 0 ? 0 : 1; }},
        {"symbolic link", [&victim](const std::string& day) { return ::symlink(victim.c_str(), day.c_str()) == 0 ? 0 : 1; }},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        ASSERT_TRUE(fs::create_directory(folder_));
        ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
        {
            std::ofstream(victim, std::ios::trunc) << "keep";
        }
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        const std::string day = gLogFolder + MainLogFileName(LocalLogTime());
        ASSERT_EQ(testsupport::AsAnotherUser([&] { return c.plant(day); }), 0) << c.what;
        const std::uint64_t dropped = DroppedLogLineCount();

        auto answer = std::async(std::launch::async, [this] { return Status(kBalance); });
        const bool answered = answer.wait_for(kAnswered) == std::future_status::ready;
        if (!answered) {
            // Free a request stuck on the FIFO so that the test can end.
            const int reader = ::open(day.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            answer.wait();
            if (reader >= 0) ::close(reader);
        }
        EXPECT_TRUE(answered) << c.what;
        EXPECT_EQ(answer.get(), "AAAAAAA") << c.what;
        EXPECT_GE(DroppedLogLineCount(), dropped + 2) << c.what;  // the request and its reply
        EXPECT_EQ(ReadFile(victim), "keep") << c.what;
        struct stat info {};
        ASSERT_EQ(::lstat(day.c_str(), &info), 0) << c.what;
        EXPECT_FALSE(S_ISREG(info.st_mode)) << c.what;
    }
}

}  // namespace
