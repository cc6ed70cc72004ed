// The pipeline's services over the real configuration store and error
// component, and over wrappers that a failed start-up never made.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Qntrans.h"
#include "core/Qnworkerthread.h"
#include "ebank/iniplus.h"
#include "intf/Errorintf.h"
#include "intf/Qnutil_globals.h"
#include "tests/components/store_backed_test.h"
#include "tests/core/engine_test_support.h"

namespace {

using engine_test::MakeList;
using engine_test::MakeRow;
using engine_test::RaisedCodes;

// The document's AddSection takes only the rows, so the section name travels as their "name"
// attribute. The rows come by value because that attribute is set on them here.
void AddSection(ebank::Iniplus& document, const std::string& name, ebank::List rows) {
    rows.SetAttribute("name", name);
    document.AddSection(rows);
}

// Puts the fixture's store and error wrapper into the globals the pipeline reads, and takes out
// any scripted services, so that a CDeal runs against stored configuration.
class ComponentServices : public componenttest::StoreBackedTest {
protected:
    void SetUp() override {
        StoreBackedTest::SetUp();
        SetLanguage("Simplified Chinese");
        platform::ModuleHandle errorModule = componenttest::LoadStaged(ERROR_MODULE);
        ASSERT_NE(errorModule, nullptr);
        errors_ = std::make_unique<ErrorIntf>(errorModule);
        errors_->Init(pubInfo_);
        ebank::Ini errorData;
        errorData.SetValue("AAAA", "AAAAAAA", "交易成功");
        store_.SetIni("ERROR_DATA", errorData);

        // Two kinds of section share this document: ASTRICT, PAYMENT and QUERY list the actions of
        // a class, while QNPAYMNT holds the field rules of that one action. QNPAYMNT is listed
        // under PAYMENT, so that is its class.
        ebank::Iniplus transcfg;
        AddSection(transcfg, "ASTRICT", MakeList({MakeRow({{"action", "QNBATPAY"}})}));
        AddSection(transcfg, "PAYMENT", MakeList({MakeRow({{"action", "QNPAYMNT"}})}));
        AddSection(transcfg, "QUERY", MakeList({MakeRow({{"action", "QNQRYBAL"}})}));
        // One rule: amount must be present, has a maximum length of 17 and is not looked for in a
        // list.
        AddSection(transcfg, "QNPAYMNT",
                   MakeList({MakeRow({{"name", "amount"}, {"notNull", "true"}, {"inList", "false"}, {"listName", ""},
                                      {"maxLength", "17"}})}));
        store_.SetIniplus("TRANSCFG", transcfg);
        // No frequency limits are stored or loaded, so TimeAllow has nothing to refuse the payment
        // for.
        store_.SetIni("TRANSFRQ", ebank::Ini());
        LoadFrqPool(ebank::Ini());

        // The returned pointer is kept because the services are shared by the whole process;
        // TearDown puts them back for the tests that follow.
        previous_ = SetTransServices(nullptr);
        gPubInfoIntf = &store_;
        gErrorIntf = errors_.get();
    }

    // Both globals point at objects the fixture owns, so they are cleared before its members are
    // destroyed.
    void TearDown() override {
        gPubInfoIntf = nullptr;
        gErrorIntf = nullptr;
        SetTransServices(previous_);
    }

    std::unique_ptr<ErrorIntf> errors_;
    TTransServices* previous_ = nullptr;
};

TEST_F(ComponentServices, RulesAndLimitsFromTheStore) {
    // CheckReqData also changes the request: the blanks around 5 are gone when the value is read
    // back.
    CDeal deal(ebank::EBStream("<stream><action>QNPAYMNT</action><amount> 5 </amount></stream>"));
    EXPECT_EQ(deal.GetTransClass(), "PAYMENT");
    EXPECT_EQ(RaisedCodes([&] { deal.CheckReqData(); }), "");
    EXPECT_EQ(deal.GetRequest().GetValue("amount"), "5");
    EXPECT_EQ(RaisedCodes([&] { deal.TimeAllow(); }), "");

    // The inner error names the missing field and CheckReqData adds its own code after it. An
    // action that no class lists fails earlier, in the constructor.
    CDeal missing(ebank::EBStream("<stream><action>QNPAYMNT</action></stream>"));
    EXPECT_EQ(RaisedCodes([&] { missing.CheckReqData(); }), "ED11306 amount|ED11307");
    EXPECT_EQ(RaisedCodes([] { CDeal deal(ebank::EBStream("<stream><action>QNOTHER</action></stream>")); }),
              "ED11311");
}

TEST_F(ComponentServices, StatusTextIsTheTextAlone) {
    EXPECT_EQ(TransServices().GetStatusText("AAAAAAA"), "交易成功");
}

TEST_F(ComponentServices, WrappersNeverMadeFailWithTheirBindingCodes) {
    // Made while the store is still reachable, since the constructor already looks up the class
    // there. Do then fails at the missing wrapper and adds ED11309, whereas QnInitThread reports
    // the binding code alone.
    CDeal deal(ebank::EBStream("<stream><action>QNPAYMNT</action></stream>"));
    ASSERT_EQ(gSafeComIntf, nullptr);
    EXPECT_EQ(RaisedCodes([&] { deal.Do(); }), "ET16024|ED11309");
    char errBuf[256] = {};
    EXPECT_FALSE(QnInitThread(errBuf));
    EXPECT_STREQ(errBuf, "ET16024");

    // The globals go one at a time, the error wrapper first, so each code can be traced to the one
    // wrapper just removed.
    gErrorIntf = nullptr;
    EXPECT_EQ(RaisedCodes([] { TransServices().GetStatusText("AAAAAAA"); }), "CF23001");
    gPubInfoIntf = nullptr;
    EXPECT_EQ(RaisedCodes([] { CDeal deal(ebank::EBStream("<stream><action>QNPAYMNT</action></stream>")); }),
              "CF15001");
}

}  // namespace
