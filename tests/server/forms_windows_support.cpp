/*
 * Extends the store fixture with the decryption component, a temporary SysData folder and a client
 * over the scripted core. The base SetUp must run first, because SetEnvironment writes to its
 * store; TearDown detaches the client and the component before the base removes the store.
 */
#include "tests/server/forms_windows_support.h"

#include "ebank/main/file_io.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/Qnserver_globals.h"
#include "tests/server/server_test_support.h"

namespace formstest {

void WindowTest::SetUp() {
    StoreTest::SetUp();
    crypt_ = std::make_unique<CryptIntf>(componenttest::LoadStaged(CRYPT_MODULE));
    gCryptIntf = crypt_.get();
    ebank::WriteStringToFile(sysData_.File("qn.key"), "0123456789abcdefghij\n", "wb");
    SetEnvironment("ENV.SYSDATA", SysData());
    // The program's day log of the test stays in its own folder.
    savedLogFolder_ = gLogFolder;
    // The global outlives the test, so TearDown puts the saved value back.
    gLogFolder = SysData() + "log/";
    servertest::FakeCore::Get().Reset();
    ASSERT_TRUE(com_.LoadCoreLibrary(servertest::FakeCore::Get().Path()));
    gQnCom = &com_;
}

void WindowTest::TearDown() {
    gQnCom = nullptr;
    com_.ReleaseCoreLibrary();
    gCryptIntf = nullptr;
    crypt_.reset();
    gSysCfgRow.Clear();
    gServerList.Clear();
    gWhiteList.Clear();
    gCoreConfigRow.Clear();
    gEnableWhiteList = false;
    gLogFolder = savedLogFolder_;
    StoreTest::TearDown();
}

void WindowTest::SetEnvironment(const std::string& field, const std::string& value) {
    Store().SetField("ENVIRONMENT", ebank::Field(field, value));
}

void WindowTest::SetCodeText(const std::string& code, const std::string& text) {
    // "ED10901" goes to section "ED10" under key "ED10901", unlike SetErrorText, which uses the
    // code as section.
    errors_.SetValue(code.substr(0, 4), code, text);
    Store().SetIni("ERROR_DATA", errors_);
}

}  // namespace formstest
