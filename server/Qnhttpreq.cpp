#include "server/Qnhttpreq.h"

#include <mutex>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/sax_parser.h"
#include "ebank/xml_format.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnutil_main.h"
#include "server/Qnxml_attribute_count.h"

namespace {

constexpr const char* kLoginAction = "QNUSRLGN";
constexpr const char* kWrongUserName = "ED00066";
constexpr const char* kLogoutAction = "QNLOGOUT";
constexpr const char* kSuccess = "AAAAAAA";

// Records the qualified name of the document element and nothing else: a
// prefixed root is no root of a known version.
class RootNameHandler : public ebank::SAXContentHandlerImpl {
public:
    bool startElement(const std::string& localName, const ebank::MapString&) override {
        if (root_.empty()) root_ = ElementPrefix().empty() ? localName : ElementPrefix() + ":" + localName;
        return true;
    }
    bool endElement(const std::string&) override { return true; }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

// Blanks and control characters count as nothing.
bool IsBlankText(const std::string& text) {
    for (unsigned char c : text) {
        if (c > 0x20) return false;
    }
    return true;
}

int VersionOfRoot(const std::string& root) {
    if (root == "vrqt") return 1;
    if (root == "KAVROIB") return 2;
    if (root == "stream") return TQnHttpReq::kVersionCarried;
    return TQnHttpReq::kVersionUnknown;
}

}  // namespace

TQnHttpReq::CoreReply::CoreReply(std::string reply) : text(std::move(reply)) {
    try {
        document.emplace(text);
    } catch (const ebank::TException&) {
        // No document: the reply goes out as the core wrote it.
    }
}

std::string TQnHttpReq::CoreReply::Status() const {
    try {
        return document ? document->GetValue("status") : std::string();
    } catch (const ebank::TException&) {
        return std::string();
    }
}

TQnHttpReq::TQnHttpReq(QnCoreClient& client) : client_(client) {}

std::string TQnHttpReq::Encoding() const {
    std::lock_guard lock(encodingMutex_);
    return m_encoding;
}

int TQnHttpReq::ParseRequest(const std::string& request) {
    if (IsBlankText(request)) throw ebank::TException("ED10318");
    if (MostAttributesOnOneElement(request) > kMaxAttributesPerElement) throw ebank::TException("ED10315");
    RootNameHandler handler;
    std::string errorText;
    if (!ebank::SaxParseText(request, handler, errorText) || handler.Root().empty()) {
        throw ebank::TException("ED10315");
    }
    // Every parsed request may choose the reply encoding, whatever follows.
    RememberEncoding(request);
    return VersionOfRoot(handler.Root());
}

void TQnHttpReq::RememberEncoding(const std::string& request) {
    std::lock_guard lock(encodingMutex_);
    if (m_encoding.empty()) m_encoding = ebank::XmlDeclaredEncoding(request);
}

std::string TQnHttpReq::ProcessRequest(const std::string& request) {
    const std::string dayFile = MainLogFileName(LocalLogTime());
    {
        std::lock_guard lock(m_locker);
        if (!(gLogFileName == dayFile)) gLogFileName = dayFile;
    }
    std::string action;
    try {
        const int version = ParseRequest(request);
        if (version == kVersionUnknown) throw ebank::TException("ED10314");
        if (PublishedListenerSettings()->version != version) throw ebank::TException("ED10311");
        if (version != kVersionCarried) throw ebank::TException("ED10312");
        action = GetMessageAction(request);
        if (action == kLoginAction) throw ebank::TException("ED10317");
    } catch (...) {
        // Refused before the core: only the body limit bounds it, so its line is cut.
        LogCut("收到的报文:", request.c_str());
        throw;
    }
    // What goes on to the core is the record of what was sent: whole.
    Log("收到的报文:", request);

    CoreReply answer = TransactOnce(request);
    // A logout of the company's software ends the session the window shows.
    if (action == kLogoutAction && answer.Status() == kSuccess) client_.EndSession("");
    const std::string reply = ReEncode(answer);
    Log("返回的报文:", reply);
    return reply;
}

TQnHttpReq::CoreReply TQnHttpReq::TransactOnce(const std::string& request) {
    std::string text;
    try {
        text = client_.Transact(request);
    } catch (const ebank::TException& failure) {
        const std::string code = ebank::CodeOf(failure.Message("\r\n", false));
        Log("错误码:", code);
        if (code == kReloginNeeded) {
            Log("需要重登录,系统自动发登录请求", "");
            Log("重发登录交易...", "");
            client_.ReLoginOrEndSession();
            Log("登陆完成...重新发送报文...", "");
            return CoreReply(client_.Transact(request));
        }
        if (code == kWrongUserName) CountWrongUserName();
        throw;
    }
    CoreReply reply(std::move(text));
    // The core hands a refusal of the bank back as a reply: it counts the same.
    if (reply.Status() == kWrongUserName) CountWrongUserName();
    return reply;
}

void TQnHttpReq::CountWrongUserName() {
    if (++m_userErrorCount < kMaxUserErrors) return;
    Log("用户名错误超过最大次数，系统注销", "");
    client_.Logout();
    client_.EndSession("ED11112");
    throw ebank::TException("ED11112");
}

std::string TQnHttpReq::ReEncode(CoreReply& reply) {
    // Only the remembered encoding is shared; the document is this thread's own.
    const std::string encoding = Encoding();
    try {
        if (reply.document) {
            reply.document->SetEncoding(encoding);
            return reply.document->ToString();
        }
    } catch (const ebank::TException&) {
    }
    // The bank's answer is kept as the core wrote it rather than lost.
    Log("HTTPCommandPost成功解析报文抛异常:", "");
    return reply.text;
}
