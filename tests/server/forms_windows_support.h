#pragma once
// The fixture of the operator windows' tests: the store, text and error
// components of the window tests, the decryption component, a SysData folder
// with its configuration password, and a core client over the scripted core
// library as gQnCom. The program's log goes to the SysData folder; the
// shared settings objects are emptied afterwards.

#include <memory>
#include <string>

#include "intf/Cryptintf.h"
#include "server/Qncom.h"
#include "tests/components/component_test_support.h"
#include "tests/server/forms_test_support.h"

namespace formstest {

class WindowTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A field of the store's row "ENVIRONMENT".
    void SetEnvironment(const std::string& field, const std::string& value);
    // An error code's text where the error component reads it: the section
    // of the code's first four characters.
    void SetCodeText(const std::string& code, const std::string& text);
    // The SysData folder, ending with "/".
    std::string SysData() const { return sysData_.Path().string() + "/"; }

    componenttest::TempFolder sysData_;
    TQnCom com_;

private:
    std::unique_ptr<CryptIntf> crypt_;
    std::string savedLogFolder_;
};

}  // namespace formstest
