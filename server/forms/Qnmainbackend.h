#pragma once
// TQnMainBackend: what the main window drives, over the program's own
// modules: the core-library client gQnCom, the request processor gQnHttpReq
// with its handler and the local listener, the crypto binding
// gCerModuleIntf and the USB-key object.

#include <functional>
#include <memory>
#include <string>

#include "server/forms/Qnmainservices.h"

class TQnListener;
class TQnRequestHandler;

class TQnMainBackend : public TQnMainServices {
public:
    TQnMainBackend();
    ~TQnMainBackend() override;
    TQnMainBackend(const TQnMainBackend&) = delete;
    TQnMainBackend& operator=(const TQnMainBackend&) = delete;

    // Runs on a connection thread when a request left an operator signed on.
    void SetLoginNotice(std::function<void()> notice) { loginNotice_ = std::move(notice); }
    // Runs on the thread that learnt that the bank's session is over.
    void SetSessionEndedNotice(std::function<void(const std::string&)> notice) {
        sessionEndedNotice_ = std::move(notice);
    }

    void CreateSharedObjects() override;
    void DeleteSharedObjects() override;
    void LoadCoreLibrary() override;
    platform::ModuleHandle FindStoreModule() override;
    void LoadCryptoLibrary() override;
    void ReleaseCryptoLibrary() override;
    LoadedSettings LoadConfig() override;
    int ListenerPort() const override;
    bool ListenerActive() const override;
    void ActivateListener() override;
    void DeactivateListener() override;
    bool PortIsFree(int port) override;
    bool Logout() override;
    void ReleaseCom() override;
    void ReleaseCoreLibrary() override;
    bool QueryLoginStatus() override;
    void ShutdownUsbKey() override;
    TUsbKeyHelper* UsbKeyHelper() override { return usbKey_.get(); }
    TQnListener* Listener() override { return listener_.get(); }
    std::string ProgramFolder() const override;

private:
    std::function<void()> loginNotice_;
    std::function<void(const std::string&)> sessionEndedNotice_;
    std::unique_ptr<TUsbKeyHelper> usbKey_;
    std::unique_ptr<TQnRequestHandler> handler_;
    std::unique_ptr<TQnListener> listener_;
};
