#pragma once
// TQnHttp: the network check's small HTTP(S) GET client over libcurl. It can
// go through a proxy with a Basic login; an https server is trusted only when
// the installation's bank CA signed its certificate. Failures to connect,
// send or receive give an empty body; only a URL that cannot be cracked and a
// body that cannot be read are coded failures.

#include <string>

class TQnHttp {
public:
    // Limits of one GET; the server check uses the channel's defaults.
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 60000;
    // A body beyond this is not read further; the check needs only its start.
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

    TQnHttp();
    virtual ~TQnHttp();
    TQnHttp(const TQnHttp&) = delete;
    TQnHttp& operator=(const TQnHttp&) = delete;

    // An empty address goes without a proxy (and ignores the environment's);
    // otherwise "address:port", bypassed for host names without a period. A
    // user makes the client log in to the proxy with Basic.
    void SetProxy(const std::string& address, int port, const std::string& user, const std::string& password);
    bool ProxyInUse() const { return proxyInUse_; }
    const std::string& ProxyName() const { return proxyName_; }

    // The PEM file of the CAs an https server must chain to.
    void SetCaFile(const std::string& path) { caFile_ = path; }
    void SetTimeouts(long connectMs, long totalMs);

    // The body of a GET of the URL (without its query part), whatever the
    // HTTP status; "" when the server could not be reached.
    // A read ends each received piece at its first zero byte. Throws
    // TException "ED10901 <url>" (not an http or https URL, or a host, path or
    // query of 256 characters or more), "ED10902" (the body broke off) and
    // "ED10903" (no memory for the body).
    std::string HttpGet(const std::string& url);

    // The HTTP status of the last answer; 0 when none came.
    long LastStatus() const { return lastStatus_; }

private:
    bool proxyInUse_ = false;
    std::string proxyName_;
    std::string proxyUser_;
    std::string proxyPassword_;
    bool proxyCredentials_ = false;
    std::string caFile_;
    long connectTimeoutMs_ = kConnectTimeoutMs;
    long totalTimeoutMs_ = kTotalTimeoutMs;
    long lastStatus_ = 0;
};

// The URL of the bank server's "HOSTS.TXT" for the check: https, the way the
// bank channel reaches HOST0; a port of "443" is left out of the host.
std::string ServerCheckUrl(const std::string& host0, const std::string& appServer);

// The decimal value of a whole port text; 0 when it is not a number.
int PortNumberOf(const std::string& text);

// <SysData>/BankCA.pem: the trust anchor of the bank's TLS certificate.
std::string BankCaFile();
