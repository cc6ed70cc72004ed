// The settings window: what it shows of the settings, its handlers, the
// inputs it refuses, and OK's round trip through the core and the file.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "components/zrx/zrx_list_box.h"
#include "components/zrx/zrx_panel.h"
#include "ebank/ebstream.h"
#include "ebank/main/file_io.h"
#include "intf/Qnutil_globals.h"
#include "server/Qnencrypted_file.h"
#include "server/Qnlistener.h"
#include "server/Qnsettings.h"
#include "server/forms/Qnsetconfig.h"
#include "tests/server/forms_windows_support.h"
#include "tests/server/server_test_support.h"

namespace {

using formstest::ModalResponder;
using servertest::FakeCore;

constexpr const char* kLoopback = "127.0.0.1";

ebank::Row RowOf(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::Row row;
    for (const auto& [name, value] : fields) row.SetField(ebank::Field(name, value));
    return row;
}

std::string FieldOf(const ebank::Row& row, const char* name) { return row.GetField(name).GetValue(); }

std::vector<std::string> Lines(const TZRXListBox& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.LineCount(); ++i) lines.push_back(list.Line(i).toStdString());
    return lines;
}

std::vector<std::string> WhiteListIps() {
    std::vector<std::string> ips;
    for (std::size_t i = 0; i < gWhiteList.GetRowCount(); ++i) ips.push_back(FieldOf(gWhiteList.GetRow(i), "ip"));
    return ips;
}

void Touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ebank::WriteStringToFile(path, "pem", "wb");
}

class SettingsWindowTest : public formstest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const std::pair<const char*, const char*> texts[] = {
            {"UI62000", "系统设置"}, {"UI62030", "确定"}, {"UI62031", "取消"}, {"UI62050", "端口%s已被占用，请选择其他端口"},
        };
        for (const auto& [code, text] : texts) SetText(code, text);
        for (const char* code : {"ED10611", "ED10612", "ED10613", "ED10614", "ED10615", "ED10403"}) {
            SetCodeText(code, std::string("文本") + code);
        }
        SetEnvironment("ENV.MAINDIR", SysData() + "Bin/");
        listener_.SetBindAddress(kLoopback);
        listener_.SetPort(0);
        std::string error;
        ASSERT_TRUE(listener_.Start(error)) << error;
        port_ = std::to_string(listener_.Port());

        gSysCfgRow = RowOf({{"Version", "3"}, {"ListionPort", port_}, {"ListionPtcl", "HTTP"}, {"KeyFile", "/old.key"},
                            {"CrtFile", "/old.crt"}, {"EnableWhiteList", "Y"}, {"DetailVersion", "1.0.0"},
                            {"LastUserName", "张三"}});
        gServerList.Clear();
        gServerList.AddRow(RowOf({{"ServerName", "演示银行"}, {"Host", "127.0.0.1:8443"}, {"LogFlag", "N"}}));
        gServerList.AddRow(RowOf({{"ServerName", "备用银行"}, {"Host", "10.0.0.2:443"}, {"LogFlag", "Y"}}));
        gWhiteList.Clear();
        gWhiteList.AddRow(RowOf({{"ip", "127.0.0.1"}}));
        gCoreConfigRow = RowOf({{"Language", "Simplified Chinese"}, {"Proxy", "NONE"}, {"HOST0", "127.0.0.1:8443"},
                                {"APPSERVER", "direct"}, {"LogFlag", "N"}});
    }
    void TearDown() override {
        listener_.Stop();
        WindowTest::TearDown();
    }

    // The window as the main window opens it, shown.
    std::unique_ptr<TfrmQnSystemInfo> Open() {
        auto window = std::make_unique<TfrmQnSystemInfo>(nullptr, &listener_);
        window->show();
        return window;
    }
    bool SettingsFileWritten() const { return std::filesystem::exists(SysData() + kSettingsFileName); }
    std::vector<std::string> CoreSettingsHandedOver() const { return FakeCore::Get().CallsOf("QnSetConfig"); }

    TQnListener listener_{[](const std::string&) { return true; }, [](const HttpExchange&) { return HttpAnswer(); }};
    std::string port_;
};

TEST_F(SettingsWindowTest, ProxySettingFillsTheProxyControls) {
    struct Case {
        const char* proxy;
        bool ticked;
        const char* ip;
        const char* port;
        const char* user;
        const char* password;
        bool userTicked;
    };
    const Case cases[] = {
        {"10.0.0.1:8080;bob;pw;", true, "10.0.0.1", "8080", "bob", "pw", true},
        {"10.0.0.1:8080;;;", true, "10.0.0.1", "8080", "", "", false},
        {"NONE", false, "", "", "", "", false},
        {"", true, "", "", "", "", false},  // empty is not "NONE"
    };
    for (const Case& c : cases) {
        gCoreConfigRow.SetField(ebank::Field("Proxy", c.proxy));
        TfrmQnSystemInfo window;
        EXPECT_EQ(window.m_rdProxy->isChecked(), c.ticked) << c.proxy;
        EXPECT_EQ(window.m_edProxyIp->text().toStdString(), c.ip) << c.proxy;
        EXPECT_EQ(window.m_edProxyPort->text().toStdString(), c.port) << c.proxy;
        EXPECT_EQ(window.m_edUserName->text().toStdString(), c.user) << c.proxy;
        EXPECT_EQ(window.m_edPassword->text().toStdString(), c.password) << c.proxy;
        EXPECT_EQ(window.m_rdProxyUser->isChecked(), c.userTicked) << c.proxy;
        EXPECT_EQ(window.m_edPassword->echoMode(), QLineEdit::Password);
    }
}

TEST_F(SettingsWindowTest, ControlsShowTheListenerServersLoggingAndWhiteList) {
    gServerList.AddRow(RowOf({{"ServerName", "演示银行二"}, {"Host", "127.0.0.1:8443"}, {"LogFlag", "N"}}));
    gCoreConfigRow.SetField(ebank::Field("LogFlag", "Y"));
    gWhiteList.AddRow(RowOf({{"ip", " 10.0.0.8"}}));
    auto window = Open();
    EXPECT_EQ(window->windowTitle().toStdString(), "系统设置");
    EXPECT_EQ(window->m_edListonPort->text().toStdString(), port_);
    EXPECT_EQ(window->ProtocolIndex(), 0);
    EXPECT_FALSE(window->m_pnCertPath->isVisible());
    ASSERT_EQ(window->m_cmbServer->count(), 3);
    EXPECT_EQ(window->m_cmbServer->itemText(1).toStdString(), "备用银行");
    EXPECT_EQ(window->m_cmbServer->currentIndex(), 2) << "the last row with the core's host";
    EXPECT_TRUE(window->m_rdLog->isChecked()) << "the core's switch, not the server row's";
    EXPECT_TRUE(window->m_crWhiteIp->isChecked());
    EXPECT_EQ(Lines(*window->m_lbxIp), (std::vector<std::string>{"127.0.0.1", " 10.0.0.8"}));

    gCoreConfigRow.SetField(ebank::Field("HOST0", "192.0.2.1:443"));
    TfrmQnSystemInfo unknownHost;
    EXPECT_EQ(unknownHost.m_cmbServer->currentIndex(), -1);
}

TEST_F(SettingsWindowTest, HttpsSettingShowsItsFilesOverTheDefaults) {
    const std::string root = SysData() + "root/";
    Touch(root + "SSLCert/Server.key");
    Touch(root + "SSLCert/Server.crt");
    SetEnvironment("ENV.MAINDIR", root + "Bin/");
    gSysCfgRow.SetField(ebank::Field("ListionPtcl", "HTTPS"));
    auto window = Open();
    EXPECT_EQ(window->ProtocolIndex(), 1);
    EXPECT_TRUE(window->m_pnCertPath->isVisible());
    EXPECT_EQ(window->m_edKey->text().toStdString(), "/old.key");
    EXPECT_EQ(window->m_edCer->text().toStdString(), "/old.crt");
}

TEST_F(SettingsWindowTest, ChoosingHttpsFillsTheDefaultFilesIntoEmptyEdits) {
    struct Case {
        const char* what;
        std::string mainDir;
        std::string certFolder;
        const char* typedKey;
    };
    const std::string root = SysData() + "inst/";
    const Case cases[] = {
        {"cut before Bin", root + "Bin/", root + "SSLCert/", ""},
        {"cut before bin", root + "bin/", root + "SSLCert/", ""},
        {"no Bin: the folder whole", root + "prog/", root + "prog/SSLCert/", ""},
        {"a typed key stays", root + "Bin/", root + "SSLCert/", "/typed.key"},
    };
    for (const Case& c : cases) {
        Touch(c.certFolder + "Server.key");
        Touch(c.certFolder + "Server.crt");
        SetEnvironment("ENV.MAINDIR", c.mainDir);
        auto window = Open();
        window->m_edKey->setText(c.typedKey);
        window->m_rbHttps->click();
        EXPECT_TRUE(window->m_pnCertPath->isVisible()) << c.what;
        EXPECT_EQ(window->m_edKey->text().toStdString(), *c.typedKey ? c.typedKey : c.certFolder + "Server.key")
            << c.what;
        EXPECT_EQ(window->m_edCer->text().toStdString(), c.certFolder + "Server.crt") << c.what;
        window->m_rbHttp->click();
        EXPECT_FALSE(window->m_pnCertPath->isVisible()) << c.what;
        std::filesystem::remove_all(root);
    }
}

TEST_F(SettingsWindowTest, BrowsingPutsTheChosenFileIntoItsEdit) {
    const std::string key = SysData() + "chosen.key";
    Touch(key);
    auto window = Open();
    ModalResponder responder;
    responder.OnOtherDialog([&](QWidget& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.defaultSuffix().toStdString(), "key");
        files.selectFile(QString::fromStdString(key));
        QMetaObject::invokeMethod(&files, "accept");
    });
    window->btnKeyBrowser->click();
    EXPECT_EQ(window->m_edKey->text().toStdString(), key);
    EXPECT_EQ(window->m_edCer->text().toStdString(), "");
}

// Qt's own file dialog speaks the program's language: its labels and buttons.
TEST_F(SettingsWindowTest, TheFileDialogReadsInChinese) {
    auto window = Open();
    ModalResponder responder;
    QStringList texts;
    responder.OnOtherDialog([&](QWidget& dialog) {
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) texts << button->text();
        for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
        dialog.close();
    });
    window->btnKeyBrowser->click();
    ASSERT_EQ(responder.Seen().size(), 1u);
    EXPECT_EQ(responder.Seen()[0].type, "QFileDialog");
    const auto has = [&texts](const char* text) {
        return std::any_of(texts.begin(), texts.end(),
                           [text](const QString& seen) { return QString(seen).remove(QLatin1Char('&')).startsWith(QString::fromUtf8(text)); });
    };
    // "Open", "Cancel", "Look in:", "File name:"
    for (const char* text : {"打开", "取消", "查找范围", "文件名称"}) EXPECT_TRUE(has(text)) << text << ": " << texts.join(" | ").toStdString();
    for (const char* english : {"Open", "Cancel", "Look in:"}) EXPECT_FALSE(has(english)) << english;
}

TEST_F(SettingsWindowTest, UntickingTheProxyKeepsTheLoginOnlyWhileItsBoxIsTicked) {
    gCoreConfigRow.SetField(ebank::Field("Proxy", "10.0.0.1:8080;bob;pw;"));
    for (const bool keepLogin : {true, false}) {
        TfrmQnSystemInfo window;
        window.m_rdProxyUser->setChecked(keepLogin);
        window.m_rdProxy->setChecked(false);
        EXPECT_EQ(window.m_edProxyIp->text().toStdString(), "") << keepLogin;
        EXPECT_EQ(window.m_edProxyPort->text().toStdString(), "") << keepLogin;
        EXPECT_EQ(window.m_edUserName->text().toStdString(), keepLogin ? "bob" : "") << keepLogin;
        EXPECT_EQ(window.m_edPassword->text().toStdString(), keepLogin ? "pw" : "") << keepLogin;
    }
}

TEST_F(SettingsWindowTest, ChoosingAServerSetsTheLoggingSwitchOfItsRow) {
    TfrmQnSystemInfo window;
    ASSERT_FALSE(window.m_rdLog->isChecked());
    window.m_cmbServer->setCurrentIndex(1);
    EXPECT_FALSE(window.m_rdLog->isChecked()) << "a selection by the program changes nothing";
    emit window.m_cmbServer->activated(1);
    EXPECT_TRUE(window.m_rdLog->isChecked());
    window.m_cmbServer->setCurrentIndex(0);
    emit window.m_cmbServer->activated(0);
    EXPECT_FALSE(window.m_rdLog->isChecked());
}

TEST_F(SettingsWindowTest, WhiteListTakesAddressesAndDeletesTheSelectedLines) {
    auto window = Open();
    ModalResponder responder;
    const char* typed[] = {"", "10.0.0.8", "10.0.0.8", " 10.0.0.9", "10.0.0.256", "localhost", "127.1", "::1"};
    for (const char* address : typed) {
        window->m_edIP->setText(address);
        window->m_btnAdd->click();
    }
    EXPECT_EQ(Lines(*window->m_lbxIp), (std::vector<std::string>{"127.0.0.1", "10.0.0.8", "10.0.0.8", "::1"}));
    const std::vector<std::string> warned = responder.Texts();
    ASSERT_EQ(warned.size(), 5u);
    EXPECT_EQ(warned[0], "添加的ip地址不能为空！");
    for (std::size_t i = 1; i < warned.size(); ++i) {
        EXPECT_NE(warned[i].find("ED10612"), std::string::npos) << warned[i];
    }
    EXPECT_NE(warned[1].find("10.0.0.9"), std::string::npos) << "the refused text is named: " << warned[1];

    window->m_btnDelete->click();
    EXPECT_EQ(responder.Texts().back(), "请在列表选择后再删除");
    window->m_lbxIp->item(1)->setSelected(true);
    window->m_lbxIp->item(3)->setSelected(true);
    window->m_btnDelete->click();
    EXPECT_EQ(Lines(*window->m_lbxIp), (std::vector<std::string>{"127.0.0.1", "10.0.0.8"}));
}

TEST_F(SettingsWindowTest, OkHandsTheCoreItsSettingsAndSavesTheFile) {
    auto window = Open();
    window->m_rdProxy->setChecked(true);
    window->m_edProxyIp->setText("10.0.0.1");
    window->m_edProxyPort->setText("8080");
    window->m_edUserName->setText("bob");
    window->m_edPassword->setText("pw");  // saved even with the login box unticked
    window->m_cmbServer->setCurrentIndex(1);
    emit window->m_cmbServer->activated(1);
    window->m_crWhiteIp->setChecked(false);
    window->m_edIP->setText("10.0.0.8");
    window->m_btnAdd->click();
    {
        ModalResponder responder;
        window->m_btnOK->click();
        EXPECT_TRUE(responder.Seen().empty());
    }
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(listener_.IsActive()) << "stopped for the probe; the main window restarts it";

    const std::vector<std::string> handed = CoreSettingsHandedOver();
    ASSERT_EQ(handed.size(), 1u);
    const ebank::EBStream request(handed[0]);
    EXPECT_EQ(request.GetValue("HOST0"), "10.0.0.2:443");
    EXPECT_EQ(request.GetValue("LogFlag"), "Y");
    EXPECT_EQ(request.GetValue("Proxy"), "10.0.0.1:8080;bob;pw;");

    EXPECT_EQ(FieldOf(gCoreConfigRow, "HOST0"), "10.0.0.2:443");
    EXPECT_EQ(FieldOf(gCoreConfigRow, "Proxy"), "10.0.0.1:8080;bob;pw;");
    EXPECT_EQ(FieldOf(gCoreConfigRow, "LogFlag"), "Y");
    EXPECT_EQ(FieldOf(gServerList.GetRow(1), "LogFlag"), "Y");
    EXPECT_EQ(FieldOf(gServerList.GetRow(0), "LogFlag"), "N");

    // The file reads back into the shared objects as the main window loads it.
    ebank::List servers = gServerList;
    servers.SetAttribute("name", "Server");
    gSysCfgRow.Clear();
    gServerList.Clear();
    gWhiteList.Clear();
    FakeCore::Get().Set("QnGetConfig.reply", "<stream><HOST0>10.0.0.2:443</HOST0></stream>");
    const LoadedSettings loaded = LoadConfig(com_);
    EXPECT_EQ(loaded.port, listener_.Port());
    EXPECT_FALSE(loaded.https);
    EXPECT_FALSE(gEnableWhiteList);
    EXPECT_EQ(FieldOf(gSysCfgRow, "ListionPort"), port_);
    EXPECT_EQ(FieldOf(gSysCfgRow, "ListionPtcl"), "HTTP");
    EXPECT_EQ(FieldOf(gSysCfgRow, "KeyFile"), "/old.key") << "kept for plain HTTP";
    EXPECT_EQ(FieldOf(gSysCfgRow, "EnableWhiteList"), "N");
    EXPECT_EQ(FieldOf(gSysCfgRow, "LogFlag"), "Y");
    EXPECT_EQ(FieldOf(gSysCfgRow, "LastUserName"), "张三");
    EXPECT_EQ(FieldOf(gSysCfgRow, "DetailVersion"), "1.0.0");
    EXPECT_EQ(gServerList.ToString(), servers.ToString());
    EXPECT_EQ(WhiteListIps(), (std::vector<std::string>{"127.0.0.1", "10.0.0.8"}));
}

TEST_F(SettingsWindowTest, OkWithHttpsAndNoServerKeepsTheHostAndTheServerRows) {
    const std::string key = SysData() + "tls/Server.key";
    const std::string crt = SysData() + "tls/Server.crt";
    Touch(key);
    Touch(crt);
    gCoreConfigRow.SetField(ebank::Field("HOST0", "192.0.2.1:443"));
    const std::string servers = gServerList.ToString();
    auto window = Open();
    ASSERT_EQ(window->m_cmbServer->currentIndex(), -1);
    window->m_rbHttps->click();
    window->m_edKey->setText(QString::fromStdString(key));
    window->m_edCer->setText(QString::fromStdString(crt));
    {
        ModalResponder responder;
        window->m_btnOK->click();
        EXPECT_EQ(responder.Texts(), std::vector<std::string>{});
    }
    EXPECT_EQ(window->result(), QDialog::Accepted);

    const std::vector<std::string> handed = CoreSettingsHandedOver();
    ASSERT_EQ(handed.size(), 1u);
    const ebank::EBStream request(handed[0]);
    EXPECT_FALSE(request.GetFields().count("HOST0"));
    EXPECT_EQ(request.GetValue("Proxy"), "NONE");
    EXPECT_EQ(request.GetValue("LogFlag"), "N");
    EXPECT_EQ(FieldOf(gCoreConfigRow, "HOST0"), "192.0.2.1:443");
    EXPECT_EQ(gServerList.ToString(), servers);
    EXPECT_EQ(FieldOf(gSysCfgRow, "ListionPtcl"), "HTTPS");
    EXPECT_EQ(FieldOf(gSysCfgRow, "KeyFile"), key);
    EXPECT_EQ(FieldOf(gSysCfgRow, "CrtFile"), crt);
    EXPECT_TRUE(SettingsFileWritten());
}

TEST_F(SettingsWindowTest, RefusedInputKeepsTheDialogOpenAndChangesNothing) {
    TQnListener occupant([](const std::string&) { return true; }, [](const HttpExchange&) { return HttpAnswer(); });
    occupant.SetBindAddress(kLoopback);
    occupant.SetPort(0);
    std::string error;
    ASSERT_TRUE(occupant.Start(error)) << error;
    const std::string busy = std::to_string(occupant.Port());
    const std::string key = SysData() + "only.key";
    Touch(key);

    struct Case {
        const char* what;
        std::function<void(TfrmQnSystemInfo&)> type;
        std::string warning;  // the start of the text shown
    };
    const auto proxy = [](const char* ip, const char* port, const char* user) {
        return [=](TfrmQnSystemInfo& window) {
            window.m_rdProxy->setChecked(true);
            window.m_edProxyIp->setText(ip);
            window.m_edProxyPort->setText(port);
            window.m_edUserName->setText(user);
        };
    };
    const Case cases[] = {
        {"port not a number", [](auto& w) { w.m_edListonPort->setText("abc"); }, "ED10611"},
        {"port out of range", [](auto& w) { w.m_edListonPort->setText("70000"); }, "ED10611"},
        {"port in use", [&](auto& w) { w.m_edListonPort->setText(QString::fromStdString(busy)); },
         "端口" + busy + "已被占用，请选择其他端口"},
        {"https without a key file", [](auto& w) { w.m_rbHttps->click(); }, "请输入有效的私钥文件路径！"},
        {"https without a certificate file",
         [&](auto& w) {
             w.m_rbHttps->click();
             w.m_edKey->setText(QString::fromStdString(key));
         },
         "请输入有效的证书文件路径！"},
        {"proxy without an address", proxy("", "8080", ""), "ED10613"},
        {"proxy address with a port", proxy("10.0.0.1:80", "8080", ""), "ED10613"},
        {"proxy port not a number", proxy("10.0.0.1", "80a", ""), "ED10614"},
        {"proxy user with a semicolon", proxy("10.0.0.1", "8080", "a;b"), "ED10615"},
    };
    const std::string settings = gSysCfgRow.ToString();
    for (const Case& c : cases) {
        auto window = Open();
        c.type(*window);
        ModalResponder responder;
        window->m_btnOK->click();
        ASSERT_EQ(responder.Texts().size(), 1u) << c.what;
        EXPECT_EQ(responder.Texts()[0].rfind(c.warning, 0), 0u) << c.what << ": " << responder.Texts()[0];
        EXPECT_TRUE(window->isVisible()) << c.what;
        EXPECT_TRUE(CoreSettingsHandedOver().empty()) << c.what;
        EXPECT_EQ(gSysCfgRow.ToString(), settings) << c.what;
        EXPECT_EQ(WhiteListIps(), std::vector<std::string>{"127.0.0.1"}) << c.what;
        EXPECT_FALSE(SettingsFileWritten()) << c.what;
    }
    EXPECT_FALSE(listener_.IsActive()) << "a refusal leaves the listener stopped";
}

TEST_F(SettingsWindowTest, CoreRefusalIsSilentButTheWhiteListIsReplaced) {
    FakeCore::Get().Set("QnSetConfig.error", "ED11404");
    const std::string settings = gSysCfgRow.ToString();
    const std::string core = gCoreConfigRow.ToString();
    auto window = Open();
    window->m_edIP->setText("10.0.0.8");
    window->m_btnAdd->click();
    window->m_rdLog->setChecked(true);
    ModalResponder responder;
    window->m_btnOK->click();
    EXPECT_TRUE(responder.Seen().empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(CoreSettingsHandedOver().size(), 1u);
    EXPECT_EQ(gSysCfgRow.ToString(), settings);
    EXPECT_EQ(gCoreConfigRow.ToString(), core);
    EXPECT_FALSE(SettingsFileWritten());
    EXPECT_EQ(WhiteListIps(), (std::vector<std::string>{"127.0.0.1", "10.0.0.8"}));

    window->m_btnClose->click();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(listener_.IsActive()) << "Cancel does not restart the listener";
}

TEST_F(SettingsWindowTest, FileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
    std::filesystem::remove(SysData() + "qn.key");
    auto window = Open();
    ModalResponder responder;
    window->m_btnOK->click();
    ASSERT_EQ(responder.Seen().size(), 1u);
    EXPECT_EQ(responder.Seen()[0].type, "TFrmErrorMsg");
    EXPECT_NE(responder.Seen()[0].detail.toStdString().find("ED10403"), std::string::npos);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->result(), QDialog::Accepted);
    EXPECT_FALSE(SettingsFileWritten());
}

}  // namespace
