#pragma once
// TQnCom: the main program's client of libQnCore. It keeps the operator's
// login (user name, the encrypted password the bank returned, customer number
// and id, client version), sends transactions, signs on and off, starts and
// releases the core's bank channel, reads and writes the core settings, and
// builds the two transactions the program sends by itself: the login-status
// query "QNLOGSTA" and the password change "QNCHGPWD".
//
// The window thread and the listener's connection threads use one object at
// once: its state is guarded, and the core library stays loaded while any
// call into it runs.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/module_loader.h"
#include "server/Qncoreclient.h"
#include "server/Qncoreintf.h"

class TQnCom : public QnCoreClient {
public:
    TQnCom();
    ~TQnCom() override;
    TQnCom(const TQnCom&) = delete;
    TQnCom& operator=(const TQnCom&) = delete;

    // The core library of the installation: "libQnCore.so" in the program folder.
    static std::string DefaultCoreLibraryPath();

    // Loads the core (which runs its start-up) and binds it: true, or
    // "ED10001" (cannot be loaded), "ED11001", "ED11002". Loading while a
    // core is loaded does nothing.
    bool LoadCoreLibrary(const std::string& path = DefaultCoreLibraryPath());
    // Releases the channel and unloads the core; waits for calls into it
    // that are still running. Later calls fail with "ED11001".
    void ReleaseCoreLibrary();

    // The client version handed to every login; an empty text is ignored.
    void SetVersion(const std::string& version);

    // Starts the core's bank channel, then hands the chosen certificate to
    // the secure channel. "ED10008" when the provider code is not a number.
    void InitCom(const std::string& machineInfo);
    // Ends the channel when it was started.
    void ReleaseCom();

    // Signs the operator on; the success reply (a status reply in "GB2312").
    std::string Login(const std::string& userName, const std::string& password, const std::string& customerNo,
                      const std::string& customerId);
    // "ED10002" once the session ended: a relogin never brings back an
    // operator the window no longer shows signed on.
    void ReLogin() override;
    bool Logout() override;
    void EndSession(const std::string& reason) override;
    // Runs on the thread that ended the session; set before requests arrive.
    void SetSessionEndedNotice(std::function<void(const std::string& reason)> notice);
    bool IsLoggedIn() const override { return loggedIn_; }
    // The core's answer of QnGetbNeed after the last login: the certificate
    // expires soon.
    bool NeedUpdate() const { return needUpdate_; }
    bool ChannelStarted() const { return channelStarted_; }
    std::string UserName() const;

    // "ED10002" without an operator, "ED10006" while a password change is due
    // (for every action but "QNCHGPWD"); the request gets the operator's user
    // name when it names none, and the reply the request's encoding.
    std::string Transact(const std::string& request) override;
    // False without an operator; true when the bank answers "AAAAAAA".
    bool QueryLoginStatus();
    // The password change with the control's encrypted texts; true when the
    // bank answers "AAAAAAA". The channel is released afterwards, whatever
    // the outcome.
    bool ChangePassword(const std::string& oldPassword, const std::string& newPassword);

    std::string GetCoreConfig();
    // False when the core refused the settings.
    bool SetCoreConfig(const std::string& config);

private:
    // Runs the call on the bound core while holding it loaded; "ED11001"
    // when no core is bound.
    template <typename Call>
    auto WithCore(Call&& call);

    struct LoginData {
        std::string userName;
        std::string encryptedPassword;
        std::string customerNo;
        std::string customerId;
        std::string version;
    };
    LoginData Snapshot() const;

    std::atomic<bool> needUpdate_{false};
    std::atomic<bool> channelStarted_{false};
    std::atomic<bool> loggedIn_{false};

    mutable std::mutex stateMutex_;  // guards login_ and sessionEnded_
    LoginData login_;
    std::function<void(const std::string&)> sessionEnded_;

    mutable std::shared_mutex coreMutex_;  // shared for calls, exclusive for load and unload
    platform::ModuleHandle coreModule_ = nullptr;
    std::unique_ptr<QnCoreIntf> coreIntf_;
};
