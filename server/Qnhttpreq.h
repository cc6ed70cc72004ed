#pragma once
// TQnHttpReq: the processor of the local listener's requests. One object
// serves every connection thread: it checks the message's root and version,
// refuses the login action, hands the message to the core client, signs on
// again once when the bank asks for it, counts the bank's wrong-user-name
// refusals, and writes the reply in the encoding remembered from the first
// well-formed request that declared one.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "ebank/ebstream.h"
#include "ebank/locker.h"
#include "server/Qncoreclient.h"

class TQnHttpReq {
public:
    // Protocol versions by root element.
    static constexpr int kVersionUnknown = -1;
    // A request with more attributes on one element is refused before the XML
    // reader sees it: real messages carry at most two on an element (a rule
    // list's "required" and "requiredLists"), so this leaves ample room.
    static constexpr std::size_t kMaxAttributesPerElement = 64;
    static constexpr int kVersionCarried = 3;
    // From this many "ED00066" refusals on, the operator is signed off.
    static constexpr int kMaxUserErrors = 10;

    explicit TQnHttpReq(QnCoreClient& client);
    TQnHttpReq(const TQnHttpReq&) = delete;
    TQnHttpReq& operator=(const TQnHttpReq&) = delete;

    // The reply text for a request text (in-process UTF-8); throws TException
    // on every refusal or failure.
    std::string ProcessRequest(const std::string& request);
    // The version of the request's root element ("vrqt" 1, "KAVROIB" 2,
    // "stream" 3, else -1); "ED10318" for an empty text, "ED10315" for one
    // that is not well-formed XML or has more than kMaxAttributesPerElement
    // attributes on an element. A parsed request that declares an encoding
    // sets the reply encoding when none is set yet. Takes no process lock.
    int ParseRequest(const std::string& request);

    std::string Encoding() const;
    int UserErrorCount() const { return m_userErrorCount; }

private:
    // The core's reply, read once for its status and its re-encoding; no
    // document when it does not read as a message.
    struct CoreReply {
        explicit CoreReply(std::string reply);
        // The bank's status; "" when the reply does not read.
        std::string Status() const;
        std::string text;
        std::optional<ebank::EBStream> document;
    };

    CoreReply TransactOnce(const std::string& request);
    // One more "ED00066"; from the limit on the operator is signed off and
    // "ED11112" thrown.
    void CountWrongUserName();
    std::string ReEncode(CoreReply& reply);
    void RememberEncoding(const std::string& request);

    ebank::TLocker m_locker;              // around the day file name
    mutable std::mutex encodingMutex_;
    std::string m_encoding;               // under encodingMutex_; set once
    std::atomic<int> m_userErrorCount{0};
    QnCoreClient& client_;
};
