// The pipeline a worker runs for one request, the reply's status texts, and
// the core's own workers on their channel contexts.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "core/Qnthreaddata.h"
#include "core/Qntrans.h"
#include "core/Qnworkerthread.h"
#include "ebank/exception.h"
#include "tests/core/engine_test_support.h"

namespace {

using engine_test::FakeServicesTest;
using engine_test::MakeRow;

using engine_test::CallEntry;
using engine_test::Outcome;

// Sends requests through QnTransEx, CDeal and DispatchToWorker over fake services, where
// services.send plays the bank. A fixture sets the rules for QNQRYBAL and the bank's answer;
// CallEntry then calls one entry point and gathers the result, text and length in an Outcome. The
// pipeline logs its steps in order, field check, limits, then the send, and the tests use these
// lines to tell how far a request came. CoreWorkers takes the same road through an installed
// thread manager, whose workers need an open channel context before they can run a request.
const std::string kBalanceRequest =
    "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action><acctNo> 6222001 </acctNo></stream>";

class Pipeline : public FakeServicesTest {
protected:
    void SetUp() override {
        FakeServicesTest::SetUp();
        // One rule for the request: acctNo has to be there, at the top level rather than in a
        // list. The failure test leaves the field out to break it.
        SetRules("QNQRYBAL", {MakeRow({{"name", "acctNo"}, {"notNull", "true"}, {"inList", "false"}, {"listName", ""},
                                       {"maxLength", "32"}})});
        LoadFrqPool(ebank::Ini());  // no limits
        services.statusTexts["AAAAAAA"] = "交易成功";
        // The fake bank notes what it was handed before it answers, so a test can compare the
        // request as sent with the one that was passed in.
        services.send = [this](const std::string& action, ebank::EBStream& request) {
            sentAction = action;
            sentAcctNo = request.GetValue("acctNo");
            return ebank::EBStream("<stream><status>AAAAAAA</status><balance>100.00</balance></stream>");
        };
    }

    std::string sentAction;
    std::string sentAcctNo;
};

TEST_F(Pipeline, SendsTheCheckedRequestAndAnswersInItsEncoding) {
    engine_test::A2LogCapture log;
    const Outcome outcome = CallEntry(QnTransEx, kBalanceRequest);
    ASSERT_EQ(outcome.result, 1) << outcome.text;
    EXPECT_EQ(sentAction, "QNQRYBAL");
    // The request holds " 6222001 " with a space on each side; the bank gets it without them.
    EXPECT_EQ(sentAcctNo, "6222001");

    // The reported length leaves out the terminating zero, which the buffer has all the same.
    ASSERT_EQ(outcome.text.size(), static_cast<std::size_t>(outcome.replyLen));
    EXPECT_TRUE(outcome.zeroTerminated);
    const std::string& replyText = outcome.text;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // reply opens with the request's own XML declaration.
    EXPECT_EQ(replyText.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u) << replyText;
    const ebank::EBStream reply(replyText);
    // The bank's answer had no statusText; it was looked up for AAAAAAA and added.
    EXPECT_EQ(reply.GetValue("statusText"), "交易成功");
    EXPECT_EQ(reply.GetValue("balance"), "100.00");

    EXPECT_TRUE(log.InOrder({"QnTrans 收到报文" + kBalanceRequest, " call CheckReqData()", " call TimeAllow()",
                             " call Do", " Do Return", "QnTrans's response--" + replyText}))
        << log.Text();
}

TEST_F(Pipeline, FailuresAndHowFarTheyCame) {
    const struct {
        const char* label;
        std::string request;
        std::function<ebank::EBStream(const std::string&, ebank::EBStream&)> send;
        std::string text;
        std::string lastStep;  // the last pipeline line written
        std::string firstStepNotReached;
    } cases[] = {
        {"not a message", "not xml", nullptr, "ET10016\r\nED11302", "收到报文非EBStream 格式", " call CheckReqData()"},
        {"field check", "<stream><action>QNQRYBAL</action></stream>", nullptr, "ED11306 acctNo\r\nED11307",
         " call CheckReqData()", " call TimeAllow()"},
        {"channel failure", kBalanceRequest,
         [](const std::string&, ebank::EBStream&) -> ebank::EBStream {
             throw ebank::TException(ebank::StringVector{"ET16101", "refused"});
         },
         "ET16101\r\nrefused\r\nED11309", " call Do", " Do Return"},
        {"reply not a message", kBalanceRequest,
         [](const std::string&, ebank::EBStream&) -> ebank::EBStream { throw ebank::TException("ET10016"); },
         "ET10016\r\nED11309", " call Do", " Do Return"},
        {"another kind of failure", kBalanceRequest,
         [](const std::string&, ebank::EBStream&) -> ebank::EBStream { throw std::runtime_error("broken"); },
         kUnexpectedFailureCode, " call Do", " Do Return"},
        {"memory exhausted", kBalanceRequest,
         [](const std::string&, ebank::EBStream&) -> ebank::EBStream { throw std::bad_alloc(); },
         kUnexpectedFailureCode, " call Do", " Do Return"},
    };
    for (const auto& c : cases) {
        engine_test::A2LogCapture log;
        if (c.send) services.send = c.send;
        const Outcome outcome = CallEntry(QnTransEx, c.request);
        EXPECT_EQ(outcome.result, 0) << c.label;
        EXPECT_EQ(outcome.text, c.text) << c.label;
        EXPECT_TRUE(log.InOrder({c.lastStep, engine_test::A2LogCapture::AsLogged(c.text)})) << c.label << "\n" << log.Text();
        EXPECT_FALSE(log.InOrder({c.firstStepNotReached})) << c.label;
    }
}

TEST_F(Pipeline, InvalidArguments) {
    char errBuf[256] = {};
    char* reply = nullptr;
    char other = 0;
    // The reply pointer must be null on entry. One that already points somewhere is refused and
    // left as it was, so a buffer the caller still holds is not lost.
    char* taken = &other;
    int replyLen = 0;
    const char* request = kBalanceRequest.c_str();
    EXPECT_EQ(QnTransEx(nullptr, &reply, &replyLen, errBuf), 0);
    EXPECT_STREQ(errBuf, "ED11301");
    // Emptied so that the next comparison cannot pass on the text of the call before.
    errBuf[0] = '\0';
    EXPECT_EQ(QnTransEx(request, nullptr, &replyLen, errBuf), 0);
    EXPECT_STREQ(errBuf, "ED11301");
    EXPECT_EQ(QnTransEx(request, &reply, nullptr, errBuf), 0);
    EXPECT_EQ(QnTransEx(request, &taken, &replyLen, errBuf), 0);
    EXPECT_EQ(taken, &other);
    // Without an error buffer there is nowhere to put a code, so the return value alone reports
    // the refusal.
    EXPECT_EQ(QnTransEx(request, &reply, &replyLen, nullptr), 0);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(services.sends, 0);
}

class StatusText : public FakeServicesTest {
protected:
    void SetUp() override {
        FakeServicesTest::SetUp();
        SetRules("QNQRYBAL", {});
        // EBUNKN1 is left out so that its lookup fails. The empty code has a text on purpose: a
        // row with an empty status receives it, while an empty status at the top level adds
        // nothing.
        services.statusTexts = {{"AAAAAAA", "交易成功"}, {"EBPAY01", "余额不足"}, {"", "无状态"}};
    }

    // The reply after the status texts were filled in.
    ebank::EBStream Filled(const std::string& bankReply) {
        // Captures bankReply by reference, which holds only until Filled returns. The send takes
        // place in Do below, and the next call to Filled sets a new function.
        services.send = [&](const std::string&, ebank::EBStream&) { return ebank::EBStream(bankReply); };
        CDeal deal(ebank::EBStream("<stream><action>QNQRYBAL</action></stream>"));
        // Do has to come first, as it fetches the reply whose texts FillStatusText then completes.
        deal.Do();
        deal.FillStatusText();
        return deal.GetReply();
    }
};

TEST_F(StatusText, TopLevelAndListRows) {
    const struct {
        const char* label;
        std::string reply;
        std::string statusText;  // "-" when the reply has none
        std::vector<std::string> rowTexts;  // list "details", one per row; "-" for none
    } cases[] = {
        {"the bank's text is replaced", "<stream><status>AAAAAAA</status><statusText>ok</statusText></stream>", "交易成功", {}},
        {"added when the bank sent none", "<stream><status>EBPAY01</status></stream>", "余额不足", {}},
        {"no status, nothing added", "<stream><balance>1</balance></stream>", "-", {}},
        {"empty status, nothing added", "<stream><status></status></stream>", "-", {}},
        {"a text that cannot be had stays as the bank sent it",
         "<stream><status>EBUNKN1</status><statusText>bank text</statusText></stream>", "bank text", {}},
        {"nor is one made up", "<stream><status>EBUNKN1</status></stream>", "-", {}},
        {"rows with a status", "<stream><list name=\"details\"><row><status>EBPAY01</status></row>"
                               "<row><status></status></row></list></stream>",
         "-", {"余额不足", "无状态"}},
        {"rows without a status", "<stream><list name=\"details\"><row><amt>1</amt></row></list></stream>", "-", {"-"}},
        {"a row's text that cannot be had",
         "<stream><status>AAAAAAA</status><list name=\"details\"><row><status>EBUNKN1</status><statusText>bank row"
         "</statusText></row><row><status>EBPAY01</status><statusText>x</statusText></row></list></stream>",
         "交易成功", {"bank row", "余额不足"}},
    };
    for (const auto& c : cases) {
        const ebank::EBStream reply = Filled(c.reply);
        const ebank::MapField fields = reply.GetFields();
        // "-" stands for a field that is absent, not one that is empty, so the field map is asked
        // instead of the value.
        if (c.statusText == "-") {
            EXPECT_EQ(fields.count("statusText"), 0u) << c.label;
        } else {
            EXPECT_EQ(reply.GetValue("statusText"), c.statusText) << c.label;
        }
        // Replies without a "details" list go through here too; they are expected to show zero
        // rows.
        const ebank::List& rows = reply.GetList("details");
        ASSERT_EQ(rows.GetRowCount(), c.rowTexts.size()) << c.label;
        for (std::size_t i = 0; i < c.rowTexts.size(); ++i) {
            const ebank::Row& row = rows.GetRowRefConst(i);
            if (c.rowTexts[i] == "-") {
                EXPECT_FALSE(row.HasField("statusText")) << c.label << ", row " << i;
            } else {
                EXPECT_EQ(row.GetField("statusText").GetValue(), c.rowTexts[i]) << c.label << ", row " << i;
            }
        }
    }
}

// A status text that cannot be found does not fail the transaction: the call returns 1 with the
// bank's fields intact, and only the log tells of the failed lookup.
TEST_F(StatusText, FailureIsLoggedAndTheReplyGoesBack) {
    engine_test::A2LogCapture log;
    services.send = [](const std::string&, ebank::EBStream&) {
        return ebank::EBStream("<stream><status>EBUNKN1</status><transNo>T1</transNo></stream>");
    };
    const Outcome outcome = CallEntry(QnTransEx, "<stream><action>QNQRYBAL</action></stream>");
    ASSERT_EQ(outcome.result, 1) << outcome.text;
    EXPECT_EQ(ebank::EBStream(outcome.text).GetValue("transNo"), "T1");
    EXPECT_NE(log.Text().find("取状态说明失败:EBUNKN1"), std::string::npos) << log.Text();
}

// The core's own workers: the channel context through QnInitThread, the
// request through QnTransEx.
class CoreWorkers : public FakeServicesTest {
protected:
    void SetUp() override {
        FakeServicesTest::SetUp();
        SetRules("QNQRYBAL", {});
        LoadFrqPool(ebank::Ini());
        // This answer has no status, so no status text is looked up for it.
        services.send = [](const std::string&, ebank::EBStream&) {
            return ebank::EBStream("<stream><balance>7</balance></stream>");
        };
    }
    void TearDown() override {
        // The workers use the fake services, so their pool is released before the base fixture
        // takes those down.
        ReleaseThreadManager();
        FakeServicesTest::TearDown();
    }
};

TEST_F(CoreWorkers, RunTheRequestOnTheirChannelContext) {
    auto manager = std::make_shared<TThreadManager>();
    manager->AddWorkers(2);
    InstallThreadManager(manager);
    const Outcome outcome = CallEntry(DispatchToWorker, "<stream><action>QNQRYBAL</action></stream>");
    ASSERT_EQ(outcome.result, 1) << outcome.text;
    EXPECT_EQ(ebank::EBStream(outcome.text).GetValue("balance"), "7");
}

TEST_F(CoreWorkers, ReportTheChannelsFailureWhenTheirContextCannotOpen) {
    // Set before the worker is added, so that it has no chance to open its context while the
    // channel still works.
    services.failInitThread = true;
    auto manager = std::make_shared<TThreadManager>();
    manager->AddWorkers(1);
    InstallThreadManager(manager);
    const Outcome failed = CallEntry(DispatchToWorker, "<stream><action>QNQRYBAL</action></stream>");
    EXPECT_EQ(failed.result, 0);
    // The caller gets the channel's own two lines, and the send count of 0 shows that the request
    // never reached the bank.
    EXPECT_EQ(failed.text, "ET16150\r\nno route");
    EXPECT_EQ(services.sends, 0);

    // The same worker recovers: a failed opening does not end it or its pool, so no new manager is
    // installed.
    services.failInitThread = false;  // the channel is back: the next job opens the context first
    const Outcome recovered = CallEntry(DispatchToWorker, "<stream><action>QNQRYBAL</action></stream>");
    EXPECT_EQ(recovered.result, 1) << recovered.text;
}

// Without a buffer for the error text the call is refused with false.
TEST(QnInitThread, NeedsAnErrorBuffer) { EXPECT_FALSE(QnInitThread(nullptr)); }

}  // namespace
