#pragma once
// libSafeCom talking to a banksim of the test's own: the installation's SysData
// with the bank's CA, the channel started on it, the calling thread's context,
// and logins made the way the core makes them.

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "ebank/list.h"
#include "server/controls/password_cipher.h"
#include "tests/components/safecom_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace safecom_test {

inline constexpr char kMachineInfo[] = "00-0C-29-3A-5B-7C|192.168.10.20|WD-WCC4E1234567|QNCLIENT01";

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

inline std::string ClientFile(const std::string& name) {
    return ReadWholeFile(banksim::harness::ClientSysDataFolder() + "/" + name);
}

inline ebank::EBStream MessageOf(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::EBStream message;
    for (const auto& [name, value] : fields) message.SetField(name, value);
    return message;
}

// The message as the wrappers send it: written with the encoding "GBK".
inline Outcome SendMessage(const std::string& action, ebank::EBStream message) {
    message.SetEncoding("GBK");
    return Send(action, message.ToString());
}

inline ebank::EBStream ReplyOf(const Outcome& outcome) { return ebank::EBStream(outcome.reply); }

class BankChannel : public ::testing::Test {
protected:
    void SetUp() override { StartBank(); }
    void TearDown() override {
        if (threadStarted_) UnInitThread();
    }

    void StartBank(banksim::harness::BanksimConfig config = {}) {
        bank_ = std::make_unique<banksim::harness::BanksimProcess>(std::move(config));
        ASSERT_TRUE(bank_->Start()) << bank_->LastError();
    }

    // The row QnInitCom hands over, with the test's settings on top.
    std::map<std::string, std::string> Row(const std::map<std::string, std::string>& overrides = {}) const {
        std::map<std::string, std::string> row = {{"HOST0", bank_->Host0()},
                                                  {"APPSERVER", "/qnbank"},
                                                  {"HOSTCMD", "/qnbank/QnServlet"},
                                                  {"PROXY", "NONE"},
                                                  {"ROOTDIR", root_.Path().string()},
                                                  {"PINPWD", kMachineInfo},
                                                  {"CMPFLG", "1"},
                                                  {"CRYFLG", "0"}};
        for (const auto& [key, value] : overrides) row[key] = value;
        return row;
    }

    // Starts the channel trusting caFile (the bank's own CA unless told),
    // opens this thread's context and ends any session an earlier test left.
    void StartChannel(const std::map<std::string, std::string>& overrides = {}, std::string caFile = "") {
        WriteFile(root_.Path() / "SysData" / "BankCA.pem", ReadWholeFile(caFile.empty() ? bank_->CaFile() : caFile));
        const Outcome started = InitCom(Row(overrides));
        ASSERT_TRUE(started.ok) << started.Code();
        ASSERT_TRUE(InitThread().ok);
        threadStarted_ = true;
        SafeComModule::Get().setCertIndex(nullptr, 0);
        Send("QNLOGOUT", "<stream/>");
    }

    // A password-control text for the password, from a key exchange sent
    // through the channel.
    std::string SealedPassword(const std::string& password) {
        controls::PasswordCipherSession cipher;
        cipher.SetServerKey(0, ClientFile("BankSM2.pub"));
        const Outcome keys = SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", cipher.ClientRandom()}}));
        EXPECT_TRUE(keys.ok) << keys.Code();
        if (!keys.ok) return "";
        cipher.SetServerRandom(ReplyOf(keys).GetValue("PASSGUARD_SERVER_RANDOM"));
        return cipher.Seal(password);
    }

    Outcome Login(const std::string& user, const std::string& customer, const std::string& password) {
        ebank::EBStream request = MessageOf({{"action", "QNUSRLGN"}, {"userName", user}, {"version", "1.0"},
                                             {"ComputerID", kMachineInfo}, {"cstNo", customer}, {"cstId", ""},
                                             {"fileCert", "1"}, {"ClientVer", "1.0.0"}, {"LGNNEWFLAG", "1"}});
        ebank::List mask;
        mask.SetAttribute("name", "MaskField");
        ebank::Row row;
        row.SetField(ebank::Field("passWord", SealedPassword(password)));
        mask.AddRow(row);
        request.AddList(mask);
        return SendMessage("QNUSRLGN", request);
    }

    void LoginDemo01() {
        const Outcome login = Login("demo01", "C100001", "Demo1234");
        ASSERT_TRUE(login.ok) << login.Code();
        ASSERT_EQ(ReplyOf(login).GetValue("status"), "AAAAAAA");
    }

    std::unique_ptr<banksim::harness::BanksimProcess> bank_;
    componenttest::TempFolder root_;
    bool threadStarted_ = false;
};

}  // namespace safecom_test
