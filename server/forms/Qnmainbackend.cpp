/*
 * Puts the window's calls through to the program's modules and owns the listener, its request
 * handler and the USB-key object. CreateSharedObjects has to run before LoadCoreLibrary and
 * LoadConfig, which use gQnCom and the listener without a null test. The calls a close may make
 * test for null, so they do nothing once DeleteSharedObjects has run. The crypto binding has its
 * own pair of calls and is not released by the destructor.
 */
#include "server/forms/Qnmainbackend.h"

#include "ebank/exception.h"
#include "server/Cermoduleintf.h"
#include "server/Qncom.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnrequesthandler.h"
#include "server/Qnserver_globals.h"
#include "server/Qnutil_main.h"
#include "server/Usbkeyhelper.h"
#include "server/forms/Qnformtexts.h"

TQnMainBackend::TQnMainBackend() = default;

TQnMainBackend::~TQnMainBackend() { DeleteSharedObjects(); }

void TQnMainBackend::CreateSharedObjects() {
    gQnCom = new TQnCom;
    // The member is read when the notice comes, so one set after this call still takes effect; an
    // empty std::function would throw when called.
    gQnCom->SetSessionEndedNotice([this](const std::string& reason) {
        if (sessionEndedNotice_) sessionEndedNotice_(reason);
    });
    gQnHttpReq = new TQnHttpReq(*gQnCom);
    usbKey_ = std::make_unique<TUsbKeyHelper>();
    handler_ = std::make_unique<TQnRequestHandler>(*gQnHttpReq, *gQnCom, [this] {
        if (loginNotice_) loginNotice_();
    });
    listener_ = std::make_unique<TQnListener>(*handler_);
}

void TQnMainBackend::DeleteSharedObjects() {
    // The listener and its handler go first: they reach the other objects.
    listener_.reset();
    handler_.reset();
    delete gQnCom;
    gQnCom = nullptr;
    delete gQnHttpReq;
    gQnHttpReq = nullptr;
    usbKey_.reset();
}

void TQnMainBackend::LoadCoreLibrary() { gQnCom->LoadCoreLibrary(); }

platform::ModuleHandle TQnMainBackend::FindStoreModule() {
    return platform::FindLoadedModule(ProgramFolder() + platform::ModuleFileName("PubInfo.dll"));
}

void TQnMainBackend::LoadCryptoLibrary() {
    const platform::ModuleHandle module = platform::LoadModule(ProgramFolder() + platform::ModuleFileName("kavrobank.dll"));
    gCerModuleIntf = new CerModuleIntf(module);
    gCerModuleIntf->Initialize();
}

void TQnMainBackend::ReleaseCryptoLibrary() {
    if (gCerModuleIntf == nullptr) return;
    gCerModuleIntf->Uninitialize();
    delete gCerModuleIntf;
    gCerModuleIntf = nullptr;
}

LoadedSettings TQnMainBackend::LoadConfig() {
    // The leading :: picks the free function; without it the name finds this member, which takes
    // no argument.
    const LoadedSettings settings = ::LoadConfig(*gQnCom);
    listener_->SetPort(settings.port);
    listener_->SetProtocol(settings.https, settings.keyFile, settings.crtFile);
    return settings;
}

int TQnMainBackend::ListenerPort() const { return listener_ != nullptr ? listener_->Port() : TQnListener::kDefaultPort; }

bool TQnMainBackend::ListenerActive() const { return listener_ != nullptr && listener_->IsActive(); }

void TQnMainBackend::ActivateListener() {
    std::string reason;
    // A normal return means that the listener started or that there is none; a refused start
    // carries its reason behind the code.
    if (listener_ != nullptr && !listener_->Start(reason)) {
        throw ebank::TException(std::string(formtext::kListenerNotStarted) + " " + reason);
    }
}

void TQnMainBackend::DeactivateListener() {
    if (listener_ != nullptr) listener_->Stop();
}

bool TQnMainBackend::PortIsFree(int port) { return TQnListener::PortIsFree(port); }

bool TQnMainBackend::Logout() { return gQnCom != nullptr && gQnCom->Logout(); }

void TQnMainBackend::ReleaseCom() {
    if (gQnCom != nullptr) gQnCom->ReleaseCom();
}

void TQnMainBackend::ReleaseCoreLibrary() {
    if (gQnCom != nullptr) gQnCom->ReleaseCoreLibrary();
}

bool TQnMainBackend::QueryLoginStatus() {
    if (gQnCom == nullptr) return false;
    try {
        return gQnCom->QueryLoginStatus();
    } catch (const ebank::TException& failure) {
        // rfind from position 0 matches only at the very start, so a message that merely contains
        // the code further on is rethrown.
        if (failure.Message("\r\n", false).rfind(kReloginNeeded, 0) != 0) throw;
    }
    // The bank no longer knows the session: a new login, as for a request of
    // the company's software. A refusal of the bank ends the session; a
    // relogin lost on the way is reported and left to the next one.
    try {
        gQnCom->ReLoginOrEndSession();
    } catch (const ebank::TException&) {
        // Not logged in any more means the session was ended: the answer is a plain false.
        // Otherwise the relogin was only lost, and the caller gets the failure.
        if (!gQnCom->IsLoggedIn()) return false;
        throw;
    }
    // Asked outside any try, so a second demand for a relogin goes to the caller instead of
    // looping.
    return gQnCom->QueryLoginStatus();
}

void TQnMainBackend::ShutdownUsbKey() {
    if (usbKey_ != nullptr) usbKey_->Shutdown();
}

std::string TQnMainBackend::ProgramFolder() const { return GetExeFolder(); }
