// The listener on a loopback port, over HTTP and HTTPS, in front of the real
// request handler and a scripted core client.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "intf/Qnutil_globals.h"
#include "platform/text_codec.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "tests/server/fake_core_client.h"
#include "tests/server/listener_fixture.h"
#include "tests/server/server_test_support.h"

namespace {

using servertest::FakeCoreClient;

using servertest::kLoopback;
// Plain ASCII, so the bytes are the same in GBK and UTF-8 and tests can post it without converting
// it first.
constexpr const char* kBalanceQuery = "<stream><action>QNQRYBAL</action><acctNo>6222</acctNo></stream>";

// Only joins the path and does not look whether the file exists; the HTTPS test relies on that to
// name a key that is missing.
std::string Identity(const char* file) { return banksim::harness::DefaultIdentityFolder() + "/" + file; }

// Whether a TLS handshake of exactly that protocol version with the port
// succeeds; the client itself allows every old version and cipher.
bool HandshakeSucceeds(int port, int version) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return false;
    // Level 0 keeps OpenSSL on this side from refusing an old version itself; otherwise a false
    // result would say nothing about the listener.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_cipher_list(context, "ALL:@SECLEVEL=0");
    // Minimum and maximum are the same version, so the client cannot settle on a neighbouring one:
    // the handshake is of this version or fails.
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    bool succeeded = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, kLoopback, &target.sin_addr);
    // A failed connect also ends in false, so a refusal means something only beside a version that
    // succeeds on the same port.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // No verification is asked for, so the certificate is not judged here; only the handshake
        // and its version count.
        succeeded = SSL_connect(ssl) == 1 && SSL_version(ssl) == version;
        SSL_free(ssl);
    }
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free did not close it.
    if (fd >= 0) ::close(fd);
    SSL_CTX_free(context);
    return succeeded;
}

class ListenerTest : public servertest::ListenerFixture {
protected:
    // The port is read at the moment of the call, so the tests call this after StartOrFail. Each
    // call gives a new client with a connection of its own.
    httplib::Client Plain() const {
        httplib::Client client(kLoopback, listener_.Port());
        client.set_read_timeout(60, 0);
        return client;
    }
};

TEST_F(ListenerTest, ServesPostsAndGreetsOtherMethodsOverHttp) {
    client_.Script({},
                   FakeCoreClient::Reply("<stream><status>AAAAAAA</status><balance>余额 100.00</balance></stream>"));
    StartOrFail();
    httplib::Client client = Plain();

    // The declaration says GBK, so the bytes are converted to match it. The Chinese text in the
    // scripted balance makes the way back count too: ASCII alone would look the same in both
    // encodings.
    const std::string request = platform::Utf8ToGbk(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action><acctNo>6222</acctNo></stream>");
    auto posted = client.Post("/", request, "text/xml");
    ASSERT_TRUE(posted) << httplib::to_string(posted.error());
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(posted->get_header_value("Content-Type"), "text/xml; charset=GBK");
    const ebank::EBStream reply(platform::GbkToUtf8(posted->body));
    EXPECT_EQ(reply.GetValue("balance"), "余额 100.00");
    EXPECT_EQ(reply.GetEncoding(), "GBK");

    auto greeted = client.Get("/any/path?a=1");
    ASSERT_TRUE(greeted);
    EXPECT_EQ(greeted->status, 200);
    // The greeting holds the caller's address and the query string, not the path. Without a query,
    // as in the DELETE below, the space after the address stays.
    EXPECT_EQ(greeted->body, "Hello 127.0.0.1 a=1");
    auto deleted = client.Delete("/");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->body, "Hello 127.0.0.1 ");
    // Of the three requests only the POST got as far as the core client.
    EXPECT_EQ(client_.Received().size(), 1u);
}

TEST_F(ListenerTest, RefusedCallersAndOversizedBodiesReachNothing) {
    StartOrFail();
    httplib::Client client = Plain();

    // Refused as it connects: no answer at all.
    Whitelist({"10.9.9.9"});
    auto refused = client.Post("/", kBalanceQuery, "text/xml");
    EXPECT_FALSE(refused);

    // Refused on a connection admitted before the list changed: 403.
    gEnableWhiteList = false;
    PublishListenerSettings();
    // Must be set before the GET, so that the POST reuses the connection admitted there. On a new
    // connection the POST would be refused as it connects and there would be no 403 to see.
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/"));
    gEnableWhiteList = true;
    PublishListenerSettings();
    auto forbidden = client.Post("/", kBalanceQuery, "text/xml");
    ASSERT_TRUE(forbidden);
    EXPECT_EQ(forbidden->status, 403);
    EXPECT_TRUE(forbidden->body.empty());
    // The caller is admitted again, so that the next answer depends on the size of the body alone.
    gEnableWhiteList = false;
    PublishListenerSettings();

    // The caller sends the whole body before it reads: it still gets the answer.
    httplib::Client whole = Plain();
    // One byte above the limit, the smallest body that has to be refused.
    auto oversized = whole.Post("/", std::string(TQnListener::kMaxRequestBytes + 1, ' '), "text/xml");
    ASSERT_TRUE(oversized) << httplib::to_string(oversized.error());
    EXPECT_EQ(oversized->status, 413);
    EXPECT_EQ(oversized->get_header_value("Content-Type"), "text/xml; charset=GB2312");
    EXPECT_EQ(ebank::EBStream(platform::GbkToUtf8(oversized->body)).GetValue("status"), "ED10319");
    // Holds for the whole test: neither the refused callers, the greeting nor the oversized body
    // reached the core.
    EXPECT_TRUE(client_.Received().empty());
}

// Every connection has a thread of its own: four requests wait inside the core
// for each other, which only ends when all four run at once.
TEST_F(ListenerTest, ConnectionsRunAtOnce) {
    constexpr int kRequests = 4;
    std::mutex mutex;
    std::condition_variable arrived;
    int inside = 0;
    bool allInside = true;
    // Runs on the listener's threads and uses this test's locals by reference. Waiting releases
    // the mutex, so the others can enter: three wait with inside at 1, 2 and 3, and the fourth
    // makes it 4 and wakes them all. Served one by one, the first would wait alone until the limit
    // and clear allInside.
    client_.Script({}, [&](const std::string&) {
        std::unique_lock lock(mutex);
        ++inside;
        arrived.notify_all();
        // The limit only ends a failing run instead of hanging it.
        if (!arrived.wait_for(lock, std::chrono::seconds(60), [&] { return inside >= kRequests; })) allInside = false;
        return std::string("<stream><status>AAAAAAA</status></stream>");
    });
    StartOrFail();

    std::vector<std::thread> posts;
    // Full size before any thread starts, so each thread writes its own element without a lock and
    // nothing is reallocated. A 0 left over means that the request got no answer.
    std::vector<int> statuses(kRequests, 0);
    for (int i = 0; i < kRequests; ++i) {
        // The index is captured by value, since the loop goes on changing i while the threads run.
        posts.emplace_back([&, i] {
            httplib::Client client = Plain();
            if (auto result = client.Post("/", kBalanceQuery, "text/xml")) statuses[i] = result->status;
        });
    }
    for (std::thread& post : posts) post.join();
    EXPECT_TRUE(allInside);
    EXPECT_EQ(statuses, std::vector<int>(kRequests, 200));
}

TEST_F(ListenerTest, ABusyPortIsRefusedAndTheListenerRestarts) {
    StartOrFail();
    const int port = listener_.Port();
    EXPECT_FALSE(TQnListener::PortIsFree(port, kLoopback));

    // A complete listener with a handler of its own, so that only the occupied port can make its
    // start fail.
    TQnListener second(TQnRequestHandler::IsCallerAllowed, [](const HttpExchange&) { return HttpAnswer{}; });
    second.SetBindAddress(kLoopback);
    second.SetPort(port);
    std::string error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
    EXPECT_FALSE(second.IsActive());

    listener_.Stop();
    EXPECT_FALSE(listener_.IsActive());
    // Asked right after Stop without waiting: the port has to be free by the time Stop returns.
    EXPECT_TRUE(TQnListener::PortIsFree(port, kLoopback));
    StartOrFail();
    EXPECT_EQ(listener_.Port(), port);
    auto greeted = Plain().Get("/");
    ASSERT_TRUE(greeted);
    EXPECT_EQ(greeted->status, 200);
}

TEST_F(ListenerTest, ServesOverHttpsWithTheSettingsFiles) {
    // The key comes first, then the certificate. The protocol is set while the listener is not
    // running, here and at each later switch.
    listener_.SetProtocol(true, Identity("tls.key"), Identity("tls.crt"));
    StartOrFail();
    EXPECT_TRUE(listener_.IsHttps());

    httplib::SSLClient client(kLoopback, listener_.Port());
    client.set_ca_cert_path(Identity("ca.pem").c_str());
    // With verification on, an answer also proves that the listener's certificate leads back to
    // ca.pem.
    client.enable_server_certificate_verification(true);
    auto posted = client.Post("/", kBalanceQuery, "text/xml");
    ASSERT_TRUE(posted) << httplib::to_string(posted.error());
    EXPECT_EQ(ebank::EBStream(posted->body).GetValue("status"), "AAAAAAA");

    httplib::Client plain = Plain();
    EXPECT_FALSE(plain.Get("/")) << "plain HTTP on the TLS port";

    // The two refused versions mean something because the other two succeed on the same port with
    // the same client settings.
    const struct {
        const char* name;
        int version;
        bool succeeds;
    } versions[] = {
        {"TLS 1.0", TLS1_VERSION, false},
        {"TLS 1.1", TLS1_1_VERSION, false},
        {"TLS 1.2", TLS1_2_VERSION, true},
        {"TLS 1.3", TLS1_3_VERSION, true},
    };
    for (const auto& v : versions) EXPECT_EQ(HandshakeSucceeds(listener_.Port(), v.version), v.succeeds) << v.name;

    listener_.Stop();
    // The certificate is the one that worked above, so only the key can stop the start, and the
    // error has to name it.
    listener_.SetProtocol(true, Identity("missing.key"), Identity("tls.crt"));
    std::string error;
    EXPECT_FALSE(listener_.Start(error));
    EXPECT_NE(error.find("missing.key"), std::string::npos) << error;

    // Back to plain HTTP, the TLS files no longer matter.
    listener_.SetProtocol(false, "", "");
    StartOrFail();
    EXPECT_TRUE(Plain().Get("/"));
}

// What `openssl s_client` prints of a handshake with the port; the client's
// own exit status says little, its output says which suite was agreed.
std::string SClient(int port, const std::string& arguments) {
    // The empty standard input ends s_client after the handshake instead of leaving it waiting for
    // text. Error output is merged in, so a failed handshake can be read as well.
    const std::string command = "openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " + arguments +
                                " </dev/null 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char piece[4096];
        // Appends by the count read, because the piece has no terminating zero; a read of 0 ends
        // the loop.
        for (std::size_t n; (n = std::fread(piece, 1, sizeof(piece), pipe)) > 0;) output.append(piece, n);
        ::pclose(pipe);
    }
    return output;
}

// At TLS 1.2 only ECDHE suites with authenticated encryption are agreed, for
// an RSA key and for an EC key alike; TLS 1.3 is agreed too.
TEST_F(ListenerTest, AgreesOnlyForwardSecretAeadSuites) {
    servertest::TempFolder folder;
    const std::string rsaKey = folder.File("rsa.key");
    const std::string rsaCrt = folder.File("rsa.crt");
    // The key is written without a passphrase, so the listener can load it unattended.
    const std::string made = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 -keyout " +
                             rsaKey + " -out " + rsaCrt + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    struct Case {
        bool rsa;  // the RSA identity, else the bank simulator's EC one
        std::string arguments;
        std::string suite;
        bool agreed;
    };
    // Each half of the rule is tried alone: AES128-GCM-SHA256 authenticates but lacks ECDHE,
    // ECDHE-RSA-AES128-SHA has ECDHE but no authenticated encryption, and both are refused.
    // SECLEVEL=0 lets the client offer the weak suites at all, so that the refusal is the
    // listener's.
    const Case cases[] = {
        {true, "-tls1_2 -cipher AES128-SHA:@SECLEVEL=0", "AES128-SHA", false},
        {true, "-tls1_2 -cipher AES256-SHA:@SECLEVEL=0", "AES256-SHA", false},
        {true, "-tls1_2 -cipher AES128-GCM-SHA256", "AES128-GCM-SHA256", false},
        {true, "-tls1_2 -cipher ECDHE-RSA-AES128-SHA:@SECLEVEL=0", "ECDHE-RSA-AES128-SHA", false},
        {true, "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256", true},
        {true, "-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305", true},
        {true, "-tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256", true},
        {false, "-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0", "ECDHE-ECDSA-AES128-SHA", false},
        {false, "-tls1_2 -cipher ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384", true},
    };
    // The listener holds one identity at a time, so it is restarted once for each key and then
    // runs the cases of that key.
    for (const bool rsa : {true, false}) {
        listener_.Stop();
        listener_.SetProtocol(true, rsa ? rsaKey : Identity("tls.key"), rsa ? rsaCrt : Identity("tls.crt"));
        StartOrFail();
        for (const Case& c : cases) {
            if (c.rsa != rsa) continue;
            const std::string output = SClient(listener_.Port(), c.arguments);
            // Searching with the words in front keeps AES128-SHA from being found inside
            // ECDHE-RSA-AES128-SHA.
            const bool agreed = output.find("Cipher is " + c.suite) != std::string::npos;
            EXPECT_EQ(agreed, c.agreed) << c.arguments << "\n" << output;
            if (!c.agreed) {
                // A missing suite name could also mean that openssl never ran or never connected;
                // this line shows that it reported a handshake without a suite.
                EXPECT_NE(output.find("Cipher is (NONE)"), std::string::npos) << c.arguments << "\n" << output;
            }
        }
    }
}

}  // namespace
