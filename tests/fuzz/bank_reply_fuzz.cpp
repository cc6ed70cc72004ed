// A bank reply, as the bytes of its HTTP body, through the channel's reply
// check and the core's handling of it. The check either refuses it with
// ET16106 and the caller gets ED11309, or the core hands its caller a message
// that reads back and carries the bank's status untouched.

#include <cstring>
#include <string>

#include "components/safecom/channel_failure.h"
#include "components/safecom/reply_check.h"
#include "core/Qntrans.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/list.h"
#include "ebank/row.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

// The configuration store and the error texts of a small installation, and
// a channel whose bank answers with the fuzzed bytes.
class ReplyServices : public TTransServices {
public:
    ebank::List GetIniplusList(const std::string&, const std::string& section) override {
        ebank::List list;
        if (section == "QUERY") {
            ebank::Row row;
            row.SetField(ebank::Field("action", "QNQRYBAL"));
            list.AddRow(row);
        }
        return list;  // no rules for the action, no other class members
    }
    ebank::Ini GetIni(const std::string&) override { return ebank::Ini(); }
    std::string GetStatusText(const std::string& status) override {
        // One known code, the others unknown: both roads of the text look-up.
        if (status == "AAAAAAA") return "交易成功";
        throw ebank::TIOException("ET17301", "");
    }
    ebank::EBStream SendStream(const std::string&, ebank::EBStream&) override {
        try {
            return ebank::EBStream(safecom::ReplyAsMessage(body));
        } catch (const safecom::Failure& failure) {
            refused = true;
            FUZZ_CHECK(failure.Code() == safecom::code::kNotAMessage);
            throw ebank::TException(failure.Code());
        }
    }
    void InitThread(std::uint32_t) override {}
    void UnInitThread() override {}

    std::string body;
    bool refused = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ReplyServices services;
    static const bool installed = (SetTransServices(&services), true);
    (void)installed;
    services.body.assign(reinterpret_cast<const char*>(data), size);
    services.refused = false;

    const char request[] =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action>"
        "<acctNo>6222020000000001</acctNo></stream>";
    char* reply = nullptr;
    int replyLength = 0;
    char errors[256] = {};
    const int result = QnTransEx(request, &reply, &replyLength, errors);
    if (services.refused) {
        FUZZ_CHECK(result == 0 && reply == nullptr);
        // The caller learns that the exchange failed, and why.
        FUZZ_CHECK(std::strstr(errors, "ED11309") != nullptr);
        FUZZ_CHECK(std::strstr(errors, safecom::code::kNotAMessage) != nullptr);
        return 0;
    }
    // A message the check let through is one the core carries back.
    FUZZ_CHECK(result == 1 && reply != nullptr);
    const std::string text(reply, static_cast<std::size_t>(replyLength));
    FreeReplyBuffer(reply);
    const ebank::EBStream bank(safecom::ReplyAsMessage(services.body));
    try {
        const ebank::EBStream carried(text);
        FUZZ_CHECK(carried.GetValue("status") == bank.GetValue("status"));
    } catch (const ebank::TException&) {
        FUZZ_CHECK(!"the reply handed to the caller reads back");
    }
    return 0;
}
