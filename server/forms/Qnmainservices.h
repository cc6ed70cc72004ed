#pragma once
// What the main window drives beyond its own controls: the core-library
// client, the local listener, the crypto binding and the USB-key object
// (TQnMainServices), and the modal windows it opens (TQnMainWindows). The
// program runs with TQnMainBackend and TQnMainWindowSet; tests drive the
// window with their own.

#include <string>

#include "platform/module_loader.h"
#include "server/Qnsettings.h"

class QWidget;
class TQnListener;
class TUsbKeyHelper;

class TQnMainServices {
public:
    virtual ~TQnMainServices() = default;

    // The objects of the window's constructor: gQnCom, gQnHttpReq, the USB-key object.
    virtual void CreateSharedObjects() = 0;
    // Deletes and forgets them; the listener is stopped by then.
    virtual void DeleteSharedObjects() = 0;

    // Loads the core library (which starts the components); TException
    // "ED10001", "ED11001", "ED11002".
    virtual void LoadCoreLibrary() = 0;
    // The configuration-store library the core loaded from the program
    // folder, counted once more; null when it is not loaded.
    virtual platform::ModuleHandle FindStoreModule() = 0;
    // Loads the crypto library, makes gCerModuleIntf and starts it; "ET16029".
    virtual void LoadCryptoLibrary() = 0;
    // Stops and deletes gCerModuleIntf when it exists.
    virtual void ReleaseCryptoLibrary() = 0;
    // Reads the settings into the shared objects and sets the listener's
    // port and protocol (LoadConfig of Qnsettings.h).
    virtual LoadedSettings LoadConfig() = 0;

    virtual int ListenerPort() const = 0;
    virtual bool ListenerActive() const = 0;
    // Starts the listener; TException when it cannot be started.
    virtual void ActivateListener() = 0;
    // Stops it and waits for the requests it is serving.
    virtual void DeactivateListener() = 0;
    // Whether a listening socket can be bound on the port.
    virtual bool PortIsFree(int port) = 0;

    virtual bool Logout() = 0;
    virtual void ReleaseCom() = 0;
    virtual void ReleaseCoreLibrary() = 0;
    // True when the bank still knows the operator. A session the bank no
    // longer knows gets a new login; a refused one ends the session (the
    // ended-session notice runs) and gives false. Other TException pass on.
    virtual bool QueryLoginStatus() = 0;
    virtual void ShutdownUsbKey() = 0;
    // The window's USB-key object, for the sign-on window; null before
    // CreateSharedObjects.
    virtual TUsbKeyHelper* UsbKeyHelper() = 0;
    // The local listener, which the settings window stops before it probes a
    // port; null where there is none.
    virtual TQnListener* Listener() { return nullptr; }

    // The program folder, ending with "/".
    virtual std::string ProgramFolder() const = 0;
};

// Each call shows its window modally, owned by the main window, and deletes
// it before returning.
class TQnMainWindows {
public:
    struct LoginOutcome {
        bool ok = false;          // the sign-on window ended with OK
        bool updateFlag = false;  // its update flag: the certificate expires soon
    };

    virtual ~TQnMainWindows() = default;

    virtual LoginOutcome UserLogin(QWidget* owner) = 0;  // TfrmUserLogin
    virtual bool ChangePassword(QWidget* owner) = 0;     // TfrmChangePassword; true for OK
    virtual void CertManage(QWidget* owner) = 0;         // TCertManageForm
    virtual bool SystemInfo(QWidget* owner) = 0;         // TfrmQnSystemInfo; true for OK
    virtual void NetInfo(QWidget* owner) = 0;            // TfrmQnNetInfo
    virtual void About(QWidget* owner) = 0;              // TFrmAbout
};
