// One POST body through the listener's request road, the core replaced by a
// scripted client: whatever the bytes, the answer is status 200 with a reply
// message in the charset it names, and the road never throws.

#include <string>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/field.h"
#include "intf/Qnutil_globals.h"
#include "platform/text_codec.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/server/fake_core_client.h"

namespace {

struct Road {
    Road() {
        gSysCfgRow.Clear();
        gSysCfgRow.SetField(ebank::Field("Version", "3"));
        PublishListenerSettings();
        client.Script({}, servertest::FakeCoreClient::Reply(
                              "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><status>AAAAAAA</status>"
                              "<statusText>交易成功</statusText></stream>"));
    }
    servertest::FakeCoreClient client;
    TQnHttpReq processor{client};
    TQnRequestHandler handler{processor, client};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Road road;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const HttpAnswer answer = road.handler.HandlePost(body);
    FUZZ_CHECK(answer.status == 200);
    const std::string prefix = "text/xml; charset=";
    FUZZ_CHECK(answer.contentType.rfind(prefix, 0) == 0);
    std::string text;
    FUZZ_CHECK(platform::ConvertText(answer.body, answer.contentType.substr(prefix.size()), "UTF-8", text));
    try {
        const ebank::EBStream reply(text);
        FUZZ_CHECK(!reply.GetValue("status").empty());
    } catch (const ebank::TException&) {
        FUZZ_CHECK(!"the reply is a message");
    }
    return 0;
}
