// The network check window: its lines for the adapters, the proxy and the
// bank server, checked against web servers of the test.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

#include <filesystem>
#include <string>
#include <vector>

#include "intf/Qnutil_globals.h"
#include "server/Qnhttpcheck.h"
#include "server/forms/Qnnetcheck.h"
#include "tests/server/check_server.h"
#include "tests/server/forms_windows_support.h"

namespace {

using servertest::CheckServer;

std::vector<std::string> MemoLines(const TfrmQnNetInfo& window) {
    std::vector<std::string> lines;
    for (const QString& line : window.m_memoInfo->toPlainText().split(QLatin1Char('\n'))) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

bool TwoAdapters(NETWORK_INFORMATION& info) {
    info = NETWORK_INFORMATION();
    info.count = 2;
    info.adapterNames = {"eth0", "wlan0"};
    info.descriptions = {"e1000", "iwlwifi"};
    info.ipAddresses = {"192.168.1.10", "10.0.0.5"};
    info.ipMasks = {"255.255.255.0", "255.0.0.0"};
    info.gateways = {"192.168.1.1", ""};
    info.macAddresses = {"52-54-00-12-34-56", ""};
    return true;
}

bool NoAdapterTable(NETWORK_INFORMATION&) { return false; }

bool TwelveAdapters(NETWORK_INFORMATION& info) {
    info = NETWORK_INFORMATION();
    info.count = 12;
    for (int i = 0; i < info.count; ++i) {
        const std::string n = std::to_string(i);
        info.adapterNames.push_back("eth" + n);
        info.descriptions.push_back("e1000");
        info.ipAddresses.push_back("10.0.0." + n);
        info.ipMasks.push_back("255.0.0.0");
        info.gateways.push_back("10.0.0.254");
        info.macAddresses.push_back("52-54-00-12-34-" + n);
    }
    return true;
}

// Whether the memo shows its last line whole, as it is drawn.
bool LastLineShowsWhole(const QPlainTextEdit& memo) {
    const QRect line = memo.cursorRect(QTextCursor(memo.document()->lastBlock()));
    return line.top() >= 0 && line.bottom() < memo.viewport()->height();
}

class NetCheckWindowTest : public formstest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const std::pair<const char*, const char*> texts[] = {
            {"UI61000", "网络检测结果"}, {"UI61001", "无法读取网卡信息"}, {"UI61002", "网卡信息："},
            {"UI61003", "MAC："},        {"UI61004", "IP："},             {"UI61005", "掩码："},
            {"UI61006", "网关："},       {"UI61007", "网卡："},           {"UI61012", "未使用代理服务器"},
            {"UI61013", "代理服务器："}, {"UI61014", "代理地址："},       {"UI61015", "代理端口："},
            {"UI61016", "代理用户："},   {"UI61017", "代理密码："},       {"UI61018", "银行服务器连接正常"},
            {"UI61019", "无法连接银行服务器"}, {"UI61100", "网络检测"},   {"UI61101", "关闭"},
        };
        for (const auto& [code, text] : texts) SetText(code, text);
        SetCodeText("ED10901", "服务器地址无效");
        // The installation's trust anchor is the CA of the staged bank identity.
        std::filesystem::copy_file(servertest::BankIdentityFile("ca.pem"), SysData() + "BankCA.pem");
        ASSERT_TRUE(bank_.Start());
        bank_.Answer(200, "127.0.0.1:8443\r\n");
        UseCore(bank_.Host0(), "NONE");
    }

    static void UseCore(const std::string& host0, const std::string& proxy) {
        gCoreConfigRow.Clear();
        gCoreConfigRow.SetField(ebank::Field("HOST0", host0));
        gCoreConfigRow.SetField(ebank::Field("APPSERVER", "direct"));
        gCoreConfigRow.SetField(ebank::Field("Proxy", proxy));
    }

    CheckServer bank_{true};
};

TEST_F(NetCheckWindowTest, ListsAdaptersNoProxyAndTheAnsweringServer) {
    TfrmQnNetInfo window(nullptr, TwoAdapters);
    const std::vector<std::string> expected = {
        "网络检测结果", "网卡信息：",
        "网卡：", "e1000", "eth0", "MAC：52-54-00-12-34-56", "IP：192.168.1.10", "掩码：255.255.255.0",
        "网关：192.168.1.1",
        "网卡：", "iwlwifi", "wlan0", "MAC：", "IP：10.0.0.5", "掩码：255.0.0.0", "网关：",
        "", "未使用代理服务器", "", "银行服务器连接正常",
    };
    EXPECT_EQ(MemoLines(window), expected);
    ASSERT_EQ(bank_.Requests().size(), 1u) << "over https, trusting SysData/BankCA.pem";
    EXPECT_EQ(bank_.Requests()[0].target, "/direct/HOSTS.TXT");

    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), "网络检测");
    EXPECT_EQ(window.m_btnOk->text().toStdString(), "关闭");
    EXPECT_TRUE(window.m_memoInfo->isReadOnly());
    window.m_btnOk->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(NetCheckWindowTest, OpensWithTheServerLineInView) {
    struct Case {
        const char* what;
        bool (*adapters)(NETWORK_INFORMATION&);
        bool firstLineShows;
    };
    const Case cases[] = {
        {"lines that fit the screen", TwoAdapters, true},
        {"more lines than the screen holds", TwelveAdapters, false},
    };
    for (const Case& c : cases) {
        TfrmQnNetInfo window(nullptr, c.adapters);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(LastLineShowsWhole(*window.m_memoInfo)) << c.what;
        EXPECT_EQ(window.m_memoInfo->verticalScrollBar()->value() == 0, c.firstLineShows) << c.what;
        window.close();
    }
}

TEST_F(NetCheckWindowTest, UnreadableAdapterTableEndsTheCheck) {
    TfrmQnNetInfo window(nullptr, NoAdapterTable);
    EXPECT_EQ(MemoLines(window), (std::vector<std::string>{"网络检测结果", "无法读取网卡信息"}));
    EXPECT_TRUE(bank_.Requests().empty());
}

TEST_F(NetCheckWindowTest, ServerLineTellsWhetherTheServerAnsweredWithAHostText) {
    struct Case {
        const char* what;
        std::string host0;
        const char* body;
        std::vector<std::string> lines;
    };
    const std::string closed = [] {
        CheckServer gone;
        EXPECT_TRUE(gone.Start());
        return gone.Host0();
    }();
    const Case cases[] = {
        {"a host text", bank_.Host0(), "127.0.0.1:8443", {"银行服务器连接正常"}},
        {"an empty file", bank_.Host0(), "", {"无法连接银行服务器"}},
        {"a text without a colon", bank_.Host0(), "127.0.0.1", {"无法连接银行服务器"}},
        {"nothing listens", closed, "", {"无法连接银行服务器"}},
        {"an address that is no URL", "bad host:1", "", {"无法连接银行服务器", ""}},
    };
    for (const Case& c : cases) {
        bank_.Answer(200, c.body);
        UseCore(c.host0, "NONE");
        TfrmQnNetInfo check(nullptr, [](NETWORK_INFORMATION& info) {
            info = NETWORK_INFORMATION();
            return true;
        });
        const std::vector<std::string> lines = MemoLines(check);
        ASSERT_GE(lines.size(), c.lines.size()) << c.what;
        const std::vector<std::string> tail(lines.end() - static_cast<long>(c.lines.size()), lines.end());
        EXPECT_EQ(tail[0], c.lines[0]) << c.what;
        if (c.lines.size() > 1) {
            EXPECT_EQ(tail[1].rfind("ED10901", 0), 0u) << c.what << ": " << tail[1];
            EXPECT_NE(tail[1].find("服务器地址无效"), std::string::npos) << tail[1];
        }
    }
}

TEST_F(NetCheckWindowTest, ProxyLinesShowTheUserButNeverThePassword) {
    CheckServer proxy;
    ASSERT_TRUE(proxy.Start());
    struct Case {
        std::string setting;
        std::vector<std::string> lines;
    };
    const std::string port = std::to_string(proxy.Port());
    const Case cases[] = {
        {"127.0.0.1:" + port + ";bob;Secret-42;",
         {"代理服务器：", "代理地址：127.0.0.1", "代理端口：" + port, "代理用户：bob", "代理密码：***"}},
        {"127.0.0.1:" + port + ";;;", {"代理服务器：", "代理地址：127.0.0.1", "代理端口：" + port}},
        {"", {"未使用代理服务器"}},
    };
    for (const Case& c : cases) {
        UseCore(bank_.Host0(), c.setting);
        TfrmQnNetInfo window(nullptr, TwoAdapters);
        const std::vector<std::string> lines = MemoLines(window);
        const auto start = std::find(lines.begin(), lines.end(), c.lines[0]);
        ASSERT_NE(start, lines.end()) << c.setting;
        EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(c.lines.size())), c.lines) << c.setting;
        EXPECT_EQ(window.m_memoInfo->toPlainText().indexOf(QStringLiteral("Secret-42")), -1);
    }
    // Through the proxy the client asks for a tunnel to the bank, with the
    // login when there is one; the test's proxy refuses it.
    EXPECT_EQ(bank_.Requests().size(), 1u) << "only the check without a proxy reached the bank";
    const std::vector<CheckServer::Seen> tunnels = proxy.Requests();
    ASSERT_EQ(tunnels.size(), 2u);
    for (const CheckServer::Seen& tunnel : tunnels) {
        EXPECT_EQ(tunnel.method, "CONNECT");
        EXPECT_EQ(tunnel.target, bank_.Host0());
    }
    EXPECT_EQ(tunnels[0].proxyAuthorization, "Basic Ym9iOlNlY3JldC00Mg==");
    EXPECT_EQ(tunnels[1].proxyAuthorization, "");
}

}  // namespace
