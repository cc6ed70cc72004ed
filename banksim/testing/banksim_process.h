#pragma once
// Starts banksim for a test: a free loopback port, a data folder and an
// identity folder, the admin switches, and a stop in the destructor.
//
//   banksim::harness::BanksimProcess bank;          // the staged demo data and identity
//   ASSERT_TRUE(bank.Start()) << bank.LastError();
//   curl ... bank.Url() with CA bank.CaFile() ...
//   bank.ExpireSessions();

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace banksim::harness {

// Where the build keeps banksim and its staged material.
std::string BanksimBinary();
std::string DefaultIdentityFolder();  // <build>/banksim/identity
std::string DefaultDataFolder();      // <build>/banksim/data
std::string ClientSysDataFolder();    // <build>/stage/SysData: BankCA.pem, BankSM2.pub, BankRSA.crt, qn.key

struct BanksimConfig {
    std::string dataFolder;                   // "": DefaultDataFolder()
    std::string identityFolder;               // "": DefaultIdentityFolder()
    std::vector<std::string> extraArguments;  // e.g. {"--delay-ms", "50"}
};

class BanksimProcess {
public:
    explicit BanksimProcess(BanksimConfig config = BanksimConfig());
    ~BanksimProcess();
    BanksimProcess(const BanksimProcess&) = delete;
    BanksimProcess& operator=(const BanksimProcess&) = delete;

    // Starts the process and waits until its admin endpoint answers; false,
    // with LastError() telling why, when it does not within 30 s.
    bool Start();
    // SIGTERM, then waits (SIGKILL after 20 s). Gives the exit status as
    // waitpid reports it, or -1 when the process was not running.
    int Stop();
    // SIGKILL, as a crash: open connections die without a word.
    int Kill();
    // Starts it again on the HTTPS port it had (stopping it first when it
    // runs): a bank that forgot every session, key exchange and relogin
    // token. The log goes on in the same file.
    bool Restart();
    // SIGSTOP and SIGCONT: a bank that stalls and then goes on.
    bool Pause();
    bool Resume();
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    const std::string& LastError() const { return lastError_; }

    int Port() const { return port_; }
    int AdminPort() const { return adminPort_; }
    const std::string& AdminToken() const { return adminToken_; }
    std::string Host0() const;                                  // "127.0.0.1:<port>"
    std::string Url(const std::string& path = "/QnServlet") const;  // "https://127.0.0.1:<port>" + path
    std::string CaFile() const;                                 // the CA that signed the TLS certificate
    std::string IdentityFolder() const { return identityFolder_; }
    std::string DataFolder() const { return dataFolder_; }
    // What banksim wrote to stderr: the start and stop notes and one line per request.
    std::string ReadLog() const;

    // The admin switches ("*" for every action); false when refused.
    bool ExpireSessions();
    bool SetSessionsExpireAtOnce(bool on);
    bool SetDelay(int milliseconds);
    bool SetStatus(const std::string& action, const std::string& status);  // "" clears
    bool SetHttpStatus(const std::string& action, int code);               // 0 clears
    bool SetGarbage(const std::string& action, bool on);
    bool SetDrop(const std::string& action, bool on);
    bool SetRefuseTls(bool on);
    bool Unlock(const std::string& userName);
    bool Reset();
    // "count.<action>" and "last.<key>" values of the admin statistics.
    std::map<std::string, std::string> Stats();
    int Count(const std::string& action);
    // Requests of the action that reached the bank, whether answered or not.
    int Arrivals(const std::string& action);

private:
    bool Admin(const std::string& path, const std::map<std::string, std::string>& parameters);
    bool ReadReadyFile();
    bool Ping();
    bool StartOn(int port);
    int StatNumber(const std::string& key);
    int Reap(int signal);

    std::string dataFolder_;
    std::string identityFolder_;
    std::vector<std::string> extraArguments_;
    std::string workFolder_;
    pid_t pid_ = -1;
    int port_ = 0;
    int lastPort_ = 0;
    int adminPort_ = 0;
    std::string adminToken_;
    std::string lastError_;
};

}  // namespace banksim::harness
