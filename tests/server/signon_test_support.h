#pragma once
// What the tests of the sign-on, password and certificate windows share: an
// installation tree of their own, the program's shared objects over the
// scripted core library and a scripted secure channel, the bank's key of the
// password control, and a cloud certificate made for the test.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "intf/Cryptintf.h"
#include "intf/Safecomintf.h"
#include "server/Cermoduleintf.h"
#include "server/Qncom.h"
#include "server/Usbkeyhelper.h"
#include "tests/components/component_test_support.h"
#include "tests/server/forms_test_support.h"
#include "tests/server/server_test_support.h"

namespace signontest {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The scripted channel of tests/server/fixture/signon_channel.cpp, loaded once.
class ScriptedChannel {
public:
    struct Send {
        std::string action;
        std::string text;
    };

    static ScriptedChannel& Get();

    platform::ModuleHandle Module() const { return module_; }
    void Reset() const;
    // A message text, or "@fail:<error text>".
    void Reply(const std::string& action, const std::string& reply) const;
    void Mode(int mode) const;
    std::vector<Send> Sent() const;
    // The texts sent with that action, in order.
    std::vector<std::string> SentOf(const std::string& action) const;
    std::string CertIndex() const;
    int Csp() const;

private:
    ScriptedChannel();

    platform::ModuleHandle module_ = nullptr;
};

// The bank's SM2 key of the password control.
class BankKey {
public:
    BankKey();
    const std::string& PublicPem() const { return publicPem_; }
    // The password inside a "QG1:" text; "<cannot open>" when it does not open.
    std::string Open(const std::string& text) const;

private:
    Key key_;
    std::string publicPem_;
};

// Types the text into the control, one key per character (any script).
void Type(QWidget* control, const QString& text);

// Empties what a sign-on leaves in the program's shared strings and rows.
void ForgetSignOnState();

// The client random of a "QG1:" text.
std::string ClientRandomOf(const std::string& text);

// A window test over its own installation tree:
//   <root>/Bin/        the program folder of the windows
//   <root>/SysData/    qn.key, BankSM2.pub, QNSYSCFG.XML (one server, one white-list entry)
//   <root>/SysProp/    the cloud certificate's folder
//   <root>/log/        the program's day log
// with gQnCom over the scripted core (signed on as nobody), gSafeComIntf over
// the scripted channel, gCerModuleIntf over libkavrobank, gCryptIntf over
// libCrypt, and the settings loaded as the main window loads them
// ("CertLogin" "Y", "LogFlag" "Y").
class SignonTest : public formstest::StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static servertest::FakeCore& core() { return servertest::FakeCore::Get(); }
    static ScriptedChannel& channel() { return ScriptedChannel::Get(); }

    std::string Root() const { return root_.Path().string() + "/"; }
    std::string Bin() const { return Root() + "Bin/"; }
    std::string SysData() const { return Root() + "SysData/"; }
    std::string SysProp() const { return Root() + "SysProp/"; }
    // Everything the day log holds.
    std::string LogText() const;
    // The settings file as the program would read it.
    std::string SettingsText() const;

    // Gives an error code its text as the error component reads it (a
    // section per code prefix, a key per code).
    void SetCodeText(const std::string& code, const std::string& text);

    // A cloud certificate of that subject in SysProp, with those key bytes.
    void WriteCloudCertificate(const std::string& subject, const std::string& keyBytes);
    // The scripted "SYGETKEY" answer and a "QNCSTLST" answer of these rows
    // (CustNo, CustName, GroupFlag, LoginName each).
    static void ReplyCustomers(const std::vector<std::vector<std::string>>& rows);

    // Runs the event loop until the condition holds; false when it does not
    // within the limit.
    static bool WaitFor(const std::function<bool()>& condition);

    TQnCom com_;
    BankKey bankKey_;
    std::unique_ptr<TUsbKeyHelper> usbKeyHelper_;

private:
    componenttest::TempFolder root_;
    std::unique_ptr<SafeComIntf> channel_;
    std::unique_ptr<CerModuleIntf> crypto_;
    std::unique_ptr<CryptIntf> crypt_;
};

inline constexpr char kServerRandom[] = "00112233445566778899aabbccddeeff";
inline constexpr char kConfigPassword[] = "Tq7pXw2mLs9vRb4nKc8d";

}  // namespace signontest
