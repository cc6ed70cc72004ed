// The network check's HTTP client: the check URL, plain and TLS GETs, the
// proxy and its login, and the coded failures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "banksim/testing/banksim_process.h"
#include "ebank/exception.h"
#include "server/Qnhttpcheck.h"
#include "tests/components/component_test_support.h"
#include "tests/server/check_server.h"

namespace {

using servertest::BankIdentityFile;
using servertest::CheckServer;

// Turns the outcome into one string, so a test can compare a failure's message directly, and a
// call that should have failed shows up as "no failure". Each call uses a fresh client.
std::string FirstCode(const std::string& url) {
    TQnHttp http;
    try {
        http.HttpGet(url);
    } catch (const ebank::TException& failure) {
        return failure.Message("\r\n", false);
    }
    return "no failure";
}

// A port nothing listens on: one a server just had.
int ClosedPort() {
    // The port number is read before the server is destroyed on return, which frees the port for
    // the caller's attempt.
    CheckServer server;
    EXPECT_TRUE(server.Start());
    return server.Port();
}

// Sets an environment variable for the test's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // The optional tells a variable that was unset from one that was set but empty; the first
        // must be removed again, not set to "".
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// Port 443 must match as a whole: 4430 stays in the URL although it begins with 443. Blanks around
// host and port are dropped, while the application server name is inserted as given, so "/direct"
// yields a double slash.
TEST(ServerCheckUrl, UsesHttpsAndDropsOnlyThePort443) {
    struct Case {
        const char* host0;
        const char* appServer;
        const char* url;
    };
    const Case cases[] = {
        {"bank.example.com:443", "direct", "https://bank.example.com/direct/HOSTS.TXT"},
        {" bank.example.com : 443 ", "direct", "https://bank.example.com/direct/HOSTS.TXT"},
        {"127.0.0.1:8443", "direct", "https://127.0.0.1:8443/direct/HOSTS.TXT"},
        {"bank.example.com", "direct", "https://bank.example.com/direct/HOSTS.TXT"},
        {"bank.example.com:4430", "/direct", "https://bank.example.com:4430//direct/HOSTS.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(ServerCheckUrl(c.host0, c.appServer), c.url) << c.host0;
}

TEST(QnHttp, GetsTheBodyOfThePathWithoutTheQuery) {
    CheckServer server;
    ASSERT_TRUE(server.Start());
    server.Answer(200, "127.0.0.1:8443\r\n");
    TQnHttp http;
    EXPECT_EQ(http.HttpGet("http://" + server.Host0() + "/direct/HOSTS.TXT?x=1"), "127.0.0.1:8443\r\n");
    EXPECT_EQ(http.LastStatus(), 200);
    ASSERT_EQ(server.Requests().size(), 1U);
    EXPECT_EQ(server.Requests()[0].method, "GET");
    // The URL ended in "?x=1", which must not reach the server.
    EXPECT_EQ(server.Requests()[0].target, "/direct/HOSTS.TXT");
    EXPECT_EQ(server.Requests()[0].proxyAuthorization, "");
}

TEST(QnHttp, BodyIsTakenWhateverTheStatusAndEndsAtAZeroByte) {
    CheckServer server;
    ASSERT_TRUE(server.Start());
    const std::string url = "http://" + server.Host0() + "/HOSTS.TXT";
    TQnHttp http;
    server.Answer(404, "not here: HOSTS.TXT");
    EXPECT_EQ(http.HttpGet(url), "not here: HOSTS.TXT");
    EXPECT_EQ(http.LastStatus(), 404);
    // The length 6 is needed because a plain literal would end at the zero byte. The server sends
    // a, b, zero, colon, c, d, and the client keeps "ab".
    server.Answer(200, std::string("ab\0:cd", 6));
    EXPECT_EQ(http.HttpGet(url), "ab");
}

TEST(QnHttp, UrlsThatCannotBeCrackedAreRefused) {
    // 256 characters are too many for the host, the path and the query alike; each is tried alone
    // below.
    const std::string longPart(256, 'a');
    const char* cases[] = {"no scheme here", "ftp://127.0.0.1/HOSTS.TXT", "http://[::1/HOSTS.TXT"};
    // The message is the code, a blank and the refused URL. The long URLs are compared by their
    // first 7 characters, the code itself.
    for (const char* url : cases) EXPECT_EQ(FirstCode(url), std::string("ED10901 ") + url);
    EXPECT_EQ(FirstCode("http://" + longPart + ".example/x").substr(0, 7), "ED10901");
    EXPECT_EQ(FirstCode("http://127.0.0.1/" + longPart).substr(0, 7), "ED10901");
    EXPECT_EQ(FirstCode("http://127.0.0.1/x?" + longPart).substr(0, 7), "ED10901");
}

// A failed connection raises no exception: the caller sees an empty body and status 0.
TEST(QnHttp, ServerOutOfReachGivesAnEmptyBody) {
    TQnHttp http;
    EXPECT_EQ(http.HttpGet("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/HOSTS.TXT"), "");
    EXPECT_EQ(http.LastStatus(), 0);
}

TEST(QnHttp, BodyThatBreaksOffIsAFailedRead) {
    CheckServer server;
    ASSERT_TRUE(server.Start());
    server.BreakOff(100, "abc:");
    // A read that fails after the answer has begun does raise an exception, and its message is the
    // bare code without the URL.
    EXPECT_EQ(FirstCode("http://" + server.Host0() + "/HOSTS.TXT"), "ED10902");
}

TEST(QnHttp, HttpsTrustsOnlyTheGivenCa) {
    CheckServer server(true);
    ASSERT_TRUE(server.Start()) << "the staged bank identity is missing: " << BankIdentityFile("tls.crt");
    server.Answer(200, "bank:443");
    const std::string url = "https://" + server.Host0() + "/direct/HOSTS.TXT";
    TQnHttp trusting;
    trusting.SetCaFile(BankIdentityFile("ca.pem"));
    EXPECT_EQ(trusting.HttpGet(url), "bank:443");
    // A certificate that is not the CA, and a file that does not exist.
    for (const std::string& anchor : {BankIdentityFile("rsa.crt"), BankIdentityFile("missing.pem")}) {
        // A new client for each anchor, so nothing the trusting one set up can carry over.
        TQnHttp http;
        http.SetCaFile(anchor);
        EXPECT_EQ(http.HttpGet(url), "") << anchor;
        EXPECT_EQ(http.LastStatus(), 0) << anchor;
    }
    // Only the trusting client's request arrived; the other two connections ended before a request
    // was sent.
    EXPECT_EQ(server.Requests().size(), 1U);
}

TEST(QnHttp, BanksimIsReachedOverTlsWithTheStagedTrustAnchor) {
    banksim::harness::BanksimProcess bank;
    ASSERT_TRUE(bank.Start()) << bank.LastError();
    TQnHttp http;
    http.SetCaFile(banksim::harness::ClientSysDataFolder() + "/BankCA.pem");
    // The simulator names itself as the bank's only host.
    EXPECT_EQ(http.HttpGet(ServerCheckUrl(bank.Host0(), "direct")), bank.Host0() + "\r\n");
    EXPECT_EQ(http.LastStatus(), 200);
}

// The bank.example.test host is never served directly, so "via proxy:1" proves the route. A null
// authorization marks a case that must bypass the proxy, an empty one a proxied request without a
// login.
TEST(QnHttp, ProxyIsUsedForDottedHostsWithItsLogin) {
    CheckServer proxy;
    CheckServer bank;
    ASSERT_TRUE(proxy.Start());
    ASSERT_TRUE(bank.Start());
    proxy.Answer(200, "via proxy:1");
    bank.Answer(200, "direct:1");
    struct Case {
        const char* what;
        bool setProxy;
        const char* user;
        std::string url;
        const char* body;
        const char* authorization;
    };
    const std::string bankPath = ":" + std::to_string(bank.Port()) + "/direct/HOSTS.TXT";
    const Case cases[] = {
        {"proxy with a login", true, "bob", "http://bank.example.test/direct/HOSTS.TXT", "via proxy:1",
         "Basic Ym9iOnMzY3JldA=="},
        {"proxy without a login", true, "", "http://bank.example.test/direct/HOSTS.TXT", "via proxy:1", ""},
        {"a name without a period goes direct", true, "bob", "http://localhost" + bankPath, "direct:1", nullptr},
        {"no proxy", false, "bob", "http://127.0.0.1" + bankPath, "direct:1", nullptr},
    };
    std::size_t proxied = 0;
    for (const Case& c : cases) {
        TQnHttp http;
        // An empty proxy host switches the proxy off, even though a user and a port are passed
        // along.
        http.SetProxy(c.setProxy ? "127.0.0.1" : "", proxy.Port(), c.user, "s3cret");
        EXPECT_EQ(http.ProxyInUse(), c.setProxy) << c.what;
        EXPECT_EQ(http.HttpGet(c.url), c.body) << c.what;
        if (c.authorization == nullptr) continue;
        // Counts up once per proxied case, so each must add exactly one request. ASSERT also
        // guarantees that back() has an element.
        ASSERT_EQ(proxy.Requests().size(), ++proxied) << c.what;
        // A proxy is sent the absolute URL, where a server gets only the path.
        EXPECT_EQ(proxy.Requests().back().target, c.url) << c.what;
        EXPECT_EQ(proxy.Requests().back().proxyAuthorization, c.authorization) << c.what;
    }
    // Catches a direct case that touched the proxy as well, since those skip the checks in the
    // loop.
    EXPECT_EQ(proxy.Requests().size(), 2U);
}

TEST(QnHttp, EnvironmentProxyIsIgnored) {
    // Nothing listens there, so a client that followed any of the variables would return an empty
    // body instead of "direct:1".
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(ClosedPort());
    const ScopedEnvironment http("http_proxy", nowhere);
    const ScopedEnvironment https("HTTPS_PROXY", nowhere);
    const ScopedEnvironment all("ALL_PROXY", nowhere);
    CheckServer server;
    ASSERT_TRUE(server.Start());
    server.Answer(200, "direct:1");
    TQnHttp client;
    EXPECT_EQ(client.HttpGet("http://" + server.Host0() + "/HOSTS.TXT"), "direct:1");
}

}  // namespace
