#pragma once
// SafeComIntf: the binding of the secure channel, libSafeCom. The core's build
// binds ordinals 1-12; the main program's build (QN_MAIN_PROGRAM) binds 1-15
// and adds certificate selection, the crypto-mode query and the provider code.

#include "components/safecom/safecom_api.h"
#include "ebank/ebstream.h"
#include "ebank/row.h"
#include "ebank/sys_date_time.h"
#include "platform/module_loader.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class SafeComIntf {
public:
    // Binds the build's ordinals ("ET16024" when one is missing) and reads the
    // configured language through the deliverable's configuration store.
    explicit SafeComIntf(platform::ModuleHandle module);
    virtual ~SafeComIntf();
    SafeComIntf(const SafeComIntf&) = delete;
    SafeComIntf& operator=(const SafeComIntf&) = delete;

    // Starts the channel with the init row.
    void InitCom(const ebank::Row& row);
    // Opens the calling thread's context; callers pass their own thread id.
    void InitThread(std::uint32_t threadId);
    void UnInitThread();

    // One message as text; Traditional Chinese operation converts the text on
    // the way out and the reply on the way back.
    std::string Send(const std::string& action, const std::string& text, std::int32_t mode);
    // The request is written with the encoding "GBK" (the caller's object is
    // changed) and the reply read as a message ("ET10016" when it is none).
    ebank::EBStream SendStream(const std::string& action, ebank::EBStream& request);

    // The bank's time taken at the last InitThread.
    ebank::TSysDateTime ServerTime() const;
    const std::string& Language() const { return language_; }

#ifdef QN_MAIN_PROGRAM
    void SetCertIndex(const std::string& index, std::uint32_t length);
    // Asks the channel for the installation's crypto mode (0 SM2, 1 RSA).
    int GetCryptoMode();
    void SetCsp(int code);
#endif

private:
    void ThrowChannelFailure(const char* errorText) const;

    std::string language_;
    platform::ModuleHandle module_ = nullptr;

    safecom::InitComProc initCom_ = nullptr;
    safecom::InitThreadProc initThread_ = nullptr;
    safecom::UnInitThreadProc unInitThread_ = nullptr;
    safecom::FreeBufferProc freeBuffer_ = nullptr;
    safecom::SendProc send_ = nullptr;
    safecom::ReservedProc reserved6_ = nullptr;
    safecom::ReservedProc reserved7_ = nullptr;
    safecom::GetTimeProc getTime_ = nullptr;
    safecom::ReservedProc reserved9_ = nullptr;
    safecom::ReservedProc reserved10_ = nullptr;
    safecom::ReservedProc reserved11_ = nullptr;
    safecom::SetCertIndexProc setCertIndex_ = nullptr;
#ifdef QN_MAIN_PROGRAM
    safecom::GetCryptoModeProc getCryptoMode_ = nullptr;
    safecom::SetCspProc setCsp_ = nullptr;
    safecom::ReservedProc reserved15_ = nullptr;
#endif

    // Written by every thread that opens a context, so kept apart from the
    // sends that run at the same time.
    mutable std::mutex serverTimeMutex_;
    ebank::TSysDateTime serverTime_;
#ifdef QN_MAIN_PROGRAM
    std::atomic<std::int32_t> cryptoMode_{0};
#endif
};
