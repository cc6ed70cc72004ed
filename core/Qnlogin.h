#pragma once
// The operator's login and logout at the bank. The login sends "QNUSRLGN"
// through a worker, stores what the reply says for the main program, writes
// the certificate notice to the log and, when the bank answers with success,
// synchronises the parameter files with the bank and reloads them.

#include <string>

#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "ebank/list.h"

// QnLogin's texts; loginMode "login" for an operator's sign-on, "reLogin"
// (passWord then carries the relogin token) for an automatic new login.
struct TLoginArguments {
    std::string version;
    std::string userName;
    std::string passWord;
    std::string computerId;
    std::string cstNo;
    std::string cstId;
    std::string fileCert;
    std::string loginMode;
};

// The working object of one login. Its base is the document into which the
// synchronised language and error files are decrypted.
class TQnLogin : public ebank::Ini {
public:
    TQnLogin();
    ~TQnLogin() override;
    TQnLogin(const TQnLogin&) = delete;
    TQnLogin& operator=(const TQnLogin&) = delete;

    // The login request: its fields, the list "MaskField" with the password
    // (marked encrypted) and the list "userDataList" of the host's adapters.
    // Logs a copy whose password is "******".
    void FillLoginRequest(ebank::EBStream& request, const TLoginArguments& arguments);
    // Keeps the reply's list "QNLGSYSFILES"; "ED11105" without one.
    void GetSyncFiles(const ebank::EBStream& reply);
    // Runs the synchronisation component on this thread's channel context;
    // failures end with "ED11106".
    void StartSyncPara();
    // Reloads the four synchronised files into the store and the frequency
    // pool, one by one; failures end with "ED11107". A rule or limit file that
    // does not decrypt fails ("ED11113", "ED11114") and keeps the stored one.
    void LoadSysProp();
    // The certificate notice of the stored lists; "" when there is none.
    std::string BuildCertNotice();

private:
    ebank::List syncFiles_;
    // The synchronisation's second document; nothing fills it.
    ebank::List forcedFiles_;
};

// QnLogin after its gate and argument check. Throws TException.
void RunLogin(const TLoginArguments& arguments);
// QnLogout after its checks: "QNLOGOUT", then the calling thread's channel
// context is released. Throws TException.
void RunLogout(const std::string& userName);

// Runs the request on a worker and reads the reply. A failed run throws a
// TException whose items are the lines of the worker's error text; a reply
// that is not a message raises "ET10016".
void ExchangeRequest(const ebank::EBStream& request, ebank::EBStream& reply);
