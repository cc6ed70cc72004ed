/*
 * Turns the core library's exported functions into calls that return a CallResult, and sets up the
 * main program's wrappers over the components the core has loaded. The CoreLibrary calls go
 * straight through the bound pointers, so Bound must be true before any of them is made. A
 * MainProgramSide can only be built while the core is loaded, and its store and channel are
 * published through two global pointers for as long as it lives. SealPassword then uses that
 * channel to exchange random values before it seals the password.
 */
#include "tests/e2e/core_client.h"

#include <stdexcept>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/ini.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "server/controls/password_cipher.h"
#include "tests/e2e/staged_tree.h"

namespace e2e {

namespace {

// The exports are not told this size, so it must cover the longest error text they write.
constexpr std::size_t kErrorBufferSize = 256;

template <typename Proc>
void Bind(platform::ModuleHandle module, unsigned ordinal, Proc& proc) {
    proc = reinterpret_cast<Proc>(platform::ProcByOrdinal(module, ordinal));
}

// The exports return 1 for success; any other value counts as failure. The text is copied out of
// the caller's local buffer before that goes away.
CallResult Result(int result, const char* errBuf) { return CallResult{result == 1, errBuf}; }

}  // namespace

CoreLibrary::CoreLibrary(const std::string& path) {
    module_ = platform::LoadModule(path);
    // After a failed load the pointers stay null and Bound is false; loadError_ keeps the loader's
    // reason.
    if (module_ == nullptr) {
        loadError_ = platform::LastModuleError();
        return;
    }
    Bind(module_, 1, login_);
    Bind(module_, 2, logout_);
    Bind(module_, 3, trans_);
    Bind(module_, 4, freeBuffer_);
    Bind(module_, 5, initCom_);
    Bind(module_, 6, releaseCom_);
    Bind(module_, 7, getConfig_);
    Bind(module_, 8, setConfig_);
    Bind(module_, 9, getbNeed_);
    // The library stays loaded in this case, and the destructor unloads it.
    if (!Bound()) loadError_ = "an ordinal of 1 to 9 is missing";
}

CoreLibrary::~CoreLibrary() { Unload(); }

bool CoreLibrary::Bound() const {
    return module_ != nullptr && login_ && logout_ && trans_ && freeBuffer_ && initCom_ && releaseCom_ &&
           getConfig_ && setConfig_ && getbNeed_;
}

CallResult CoreLibrary::InitCom(const std::string& machineInfo) {
    // Zeroed, so that the text is empty when the call writes nothing.
    char errBuf[kErrorBufferSize] = {};
    return Result(initCom_(machineInfo.c_str(), errBuf), errBuf);
}

CallResult CoreLibrary::Login(const std::string& userName, const std::string& password, const std::string& cstNo,
                              const std::string& cstId, const std::string& mode) {
    char errBuf[kErrorBufferSize] = {};
    // The version is the same "1.0.0" that MainProgramSide publishes as Application / Version;
    // change both together.
    const int result = login_("1.0.0", userName.c_str(), password.c_str(), kMachineInfo, cstNo.c_str(),
                              cstId.c_str(), "1", mode.c_str(), errBuf);
    return Result(result, errBuf);
}

CallResult CoreLibrary::Logout(const std::string& userName) {
    char errBuf[kErrorBufferSize] = {};
    return Result(logout_(userName.c_str(), errBuf), errBuf);
}

CallResult CoreLibrary::Trans(const std::string& request) {
    char errBuf[kErrorBufferSize] = {};
    char* reply = nullptr;
    int length = 0;
    // On failure the reply pointer is neither read nor freed, and the text is the error buffer's.
    if (trans_(request.c_str(), &reply, &length, errBuf) != 1) return CallResult{false, errBuf};
    // The length sets the size of the copy, so zero bytes inside the reply are kept.
    CallResult result{true, std::string(reply, static_cast<std::size_t>(length))};
    // The reply belongs to the library and goes back through its own export, after the copy is
    // made.
    freeBuffer_(reply);
    return result;
}

CallResult CoreLibrary::GetConfig() {
    char errBuf[kErrorBufferSize] = {};
    char* reply = nullptr;
    int length = 0;
    // The reply is handled as in Trans: copied by length, then given back to the library.
    if (getConfig_(&reply, &length, errBuf) != 1) return CallResult{false, errBuf};
    CallResult result{true, std::string(reply, static_cast<std::size_t>(length))};
    freeBuffer_(reply);
    return result;
}

CallResult CoreLibrary::SetConfig(const std::string& request) {
    char errBuf[kErrorBufferSize] = {};
    return Result(setConfig_(request.c_str(), errBuf), errBuf);
}

void CoreLibrary::ReleaseCom() { releaseCom_(); }

int CoreLibrary::GetbNeed() { return getbNeed_(); }

bool CoreLibrary::Unload() {
    if (module_ == nullptr) return false;
    const bool freed = platform::FreeModule(module_);
    // Cleared even if freeing failed, so a later Unload or the destructor does not free the module
    // twice. Bound also turns false, though the procedure pointers keep their old values.
    module_ = nullptr;
    return freed;
}

MainProgramSide::MainProgramSide(const std::string& bin) {
    // bin must end with a slash, since the file name is appended directly.
    pubInfo_ = platform::FindLoadedModule(bin + "libPubInfo.so");
    if (pubInfo_ == nullptr) throw std::runtime_error("the core did not load " + bin + "libPubInfo.so");
    try {
        store_ = std::make_unique<PubInfoIntf>();
        store_->Init(pubInfo_);
        gPubInfoIntf = store_.get();
        // The main program publishes its own settings; the login reads the version from there.
        ebank::Ini settings;
        settings.SetValue("Application", "Version", "1.0.0");
        store_->SetIni("SYSCFG_DATA", settings);
        // The channel's handle comes out of the store, so the store has to be initialised first.
        channel_ = std::make_unique<SafeComIntf>(store_->GetHandle("HANDLE_SAFECOM"));
        gSafeComIntf = channel_.get();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the steps are undone here.
        // gSafeComIntf needs no reset, as it is set last, after everything that can throw.
        gPubInfoIntf = nullptr;
        store_.reset();
        platform::FreeModule(pubInfo_);
        throw;
    }
}

MainProgramSide::~MainProgramSide() {
    // The globals are cleared first, so that they never point at a wrapper already destroyed.
    gSafeComIntf = nullptr;
    gPubInfoIntf = nullptr;
    store_->UnInit();  // the store stays for the core until it leaves too
    store_.reset();
    platform::FreeModule(pubInfo_);  // the reference the look-up took; the core unloads its own
}

std::string MainProgramSide::SealPassword(const std::string& password, const std::string& sysDataFolder) {
    const int mode = channel_->GetCryptoMode();
    controls::PasswordCipherSession cipher;
    // The key file must suit the channel's mode: 1 takes the RSA certificate, any other the SM2
    // key. The folder must end with a slash.
    cipher.SetServerKey(mode, ReadFile(sysDataFolder + (mode == 1 ? "BankRSA.crt" : "BankSM2.pub")));
    ebank::EBStream request;
    // The client's random value goes out and the server's comes back in the same exchange; both
    // are in place before Seal is called.
    request.SetField("PASSGUARD_CLIENT_RANDOM", cipher.ClientRandom());
    const ebank::EBStream reply = channel_->SendStream("SYGETKEY", request);
    cipher.SetServerRandom(reply.GetValue("PASSGUARD_SERVER_RANDOM"));
    return cipher.Seal(password);
}

void MainProgramSide::SetCertIndex(const std::string& index) {
    // The length is passed apart from the text, as a 32-bit count of bytes.
    channel_->SetCertIndex(index, static_cast<std::uint32_t>(index.size()));
}

std::string MainProgramSide::StoredValue(const std::string& name) const {
    try {
        return store_->GetValue(name);
    } catch (const ebank::TException&) {
        // Any TException from the store gives "", so a caller cannot tell an absent value from an
        // empty one. Other exceptions pass through.
        return std::string();
    }
}

}  // namespace e2e
