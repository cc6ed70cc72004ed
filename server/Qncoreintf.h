#pragma once
// QnCoreIntf: the binding of libQnCore's nine entry points by ordinal. Every
// failed call becomes a TException whose items are the lines of the core's
// error buffer, the code first.

#include <string>

#include "platform/module_loader.h"
#include "core/Qncoreapi.h"

class QnCoreIntf {
public:
    // Keeps the handle (null allowed); binds nothing yet.
    explicit QnCoreIntf(platform::ModuleHandle module);
    virtual ~QnCoreIntf();
    QnCoreIntf(const QnCoreIntf&) = delete;
    QnCoreIntf& operator=(const QnCoreIntf&) = delete;

    // Binds the ordinals 1 to 9: "ED11001" without a module handle, "ED11002"
    // when one is missing. Once bound, does nothing.
    void Init();
    bool IsBound() const { return bound_; }
    platform::ModuleHandle Module() const { return module_; }

    void Login(const std::string& version, const std::string& userName, const std::string& password,
               const std::string& computerId, const std::string& customerNo, const std::string& customerId,
               const std::string& fileCert, const std::string& loginMode) const;
    void Logout(const std::string& userName) const;
    // The reply text; the core's buffer goes back to it at once.
    std::string Trans(const std::string& request) const;
    void InitCom(const std::string& machineInfo) const;
    void ReleaseCom() const;
    std::string GetConfig() const;
    void SetConfig(const std::string& config) const;
    bool GetbNeed() const;

private:
    // "ED11001" until Init has bound every entry.
    void RequireBound() const;
    // Runs a reply call: call(&buffer, &length, errorBuffer) -> int.
    template <typename Call>
    std::string FetchReply(Call&& call) const;

    bool bound_ = false;
    platform::ModuleHandle module_ = nullptr;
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
