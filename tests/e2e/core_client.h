#pragma once
// A small host of the core library, as the main program is one: it loads
// libQnCore.so by path, binds the nine exports by ordinal, and reaches the
// components the core loaded (the configuration store, the secure channel)
// through its own wrappers, the way the main program shares them.

#include <memory>
#include <string>

#include "core/Qncoreapi.h"
#include "platform/module_loader.h"

class PubInfoIntf;
class SafeComIntf;

namespace e2e {

inline constexpr char kMachineInfo[] = "00-0C-29-3A-5B-7C|192.168.10.20|WD-WCC4E1234567|QNCLIENT01";

// What a call gave: its result and the reply, or the error buffer's text.
struct CallResult {
    bool ok = false;
    std::string text;
};

class CoreLibrary {
public:
    // Loads the library (running its start-up) and binds ordinals 1 to 9.
    explicit CoreLibrary(const std::string& path);
    // Unloads it when still loaded.
    ~CoreLibrary();
    CoreLibrary(const CoreLibrary&) = delete;
    CoreLibrary& operator=(const CoreLibrary&) = delete;

    // Loaded with all nine entry points bound; else LoadError says why.
    bool Bound() const;
    const std::string& LoadError() const { return loadError_; }

    CallResult InitCom(const std::string& machineInfo = kMachineInfo);
    CallResult Login(const std::string& userName, const std::string& password, const std::string& cstNo,
                     const std::string& cstId = "", const std::string& mode = "login");
    CallResult Logout(const std::string& userName);
    CallResult Trans(const std::string& request);
    CallResult GetConfig();
    CallResult SetConfig(const std::string& request);
    void ReleaseCom();
    int GetbNeed();
    // Unloads the library (running its take-down); true when it went.
    bool Unload();

private:
    platform::ModuleHandle module_ = nullptr;
    std::string loadError_;
    QnLoginProc login_ = nullptr;
    QnLogoutProc logout_ = nullptr;
    QnTransProc trans_ = nullptr;
    QnFreeBufferProc freeBuffer_ = nullptr;
    QnInitComProc initCom_ = nullptr;
    QnReleaseComProc releaseCom_ = nullptr;
    QnGetConfigProc getConfig_ = nullptr;
    QnSetConfigProc setConfig_ = nullptr;
    QnGetbNeedProc getbNeed_ = nullptr;
};

// The main program's side of the shared components: its store wrapper over
// the core's libPubInfo, where it publishes its own settings, and the secure
// channel over the core's libSafeCom, on which the sign-on window makes the
// password control's key exchange.
class MainProgramSide {
public:
    // bin: the folder the core library was loaded from. Throws
    // std::runtime_error when the components are not there.
    explicit MainProgramSide(const std::string& bin);
    ~MainProgramSide();
    MainProgramSide(const MainProgramSide&) = delete;
    MainProgramSide& operator=(const MainProgramSide&) = delete;

    // The password-control text of the password: "SYGETKEY" over the channel
    // on the calling thread (which must hold a channel context, as the thread
    // that ran QnInitCom does), then the text sealed for the bank's key.
    std::string SealPassword(const std::string& password, const std::string& sysDataFolder);
    // Hands the channel a cloud certificate's index, as the sign-on window
    // does: every later request carries the client signature.
    void SetCertIndex(const std::string& index);
    // A value of the configuration store ("ENCRYPTPASSWD"); "" when absent.
    std::string StoredValue(const std::string& name) const;

private:
    platform::ModuleHandle pubInfo_ = nullptr;
    std::unique_ptr<PubInfoIntf> store_;
    std::unique_ptr<SafeComIntf> channel_;
};

}  // namespace e2e
