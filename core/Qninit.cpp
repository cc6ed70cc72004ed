#include "core/Qninit.h"

#include <system_error>

#include "core/Cfcaekavrointf.h"
#include "core/Qnconfig.h"
#include "core/Qninit_support.h"
#include "core/Qnutils.h"
#include "core/Syncparaintf.h"
#include "ebank/exception.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "intf/Safecomintf.h"
#include "intf/Translateintf.h"

namespace {

using qninit::MessageKind;
constexpr MessageKind kFixed = MessageKind::Fixed;
constexpr MessageKind kErrorText = MessageKind::ErrorText;

// Which exceptions of its start-up a library loader turns into its init-failed result.
enum class Caught { AnyTException, IOExceptionOnly };

struct Outcome {
    const char* code;
    MessageKind message;
};

// One component library: its file, its store key, and the code and message
// kind of each failure.
struct LibraryFile {
    const char* designedName;
    const char* handleKey;
    Outcome notFound;
    Outcome loadFailed;
    Outcome initFailed;
    Caught caught;
};

constexpr LibraryFile kPubInfo{"PubInfo.dll", "HANDLE_PUBINFO", {"ED12035", kFixed}, {"ED12036", kFixed},
                               {"ED12037", kFixed}, Caught::AnyTException};
constexpr LibraryFile kEKavro{"EKAVRO.x86.dll", "HANDLE_EKAVRO", {"ED12058", kFixed}, {"ED12059", kFixed},
                              {"ED12060", kFixed}, Caught::AnyTException};
constexpr LibraryFile kCrypt{"Crypt.dll", "HANDLE_CRYPT", {"ED12038", kFixed}, {"ED12039", kFixed},
                             {"ED12040", kFixed}, Caught::AnyTException};
// Loaded before the error-text wrapper exists: every message is a fixed one.
constexpr LibraryFile kTranslate{"Translate.dll", "HANDLE_TRANSLATE", {"ED12047", kFixed}, {"ED12048", kFixed},
                                 {"ED12049", kFixed}, Caught::IOExceptionOnly};
// Its init-failed code is "ED12058", the same as a missing token library's.
constexpr LibraryFile kError{"Error.dll", "HANDLE_ERROR", {"ED12045", kFixed}, {"ED12046", kFixed},
                             {"ED12058", kErrorText}, Caught::IOExceptionOnly};
constexpr LibraryFile kSafeCom{"SafeCom.dll", "HANDLE_SAFECOM", {"ED12050", kErrorText}, {"ED12051", kErrorText},
                               {"ED12052", kErrorText}, Caught::AnyTException};
constexpr LibraryFile kSyncPara{"SyncPara.dll", "HANDLE_SYNCPARA", {"ED12053", kErrorText}, {"ED12054", kErrorText},
                                {"ED12055", kErrorText}, Caught::AnyTException};

bool Failed(const Outcome& outcome, const char* fixedText, const std::string& path, std::string& code,
          std::string& message, bool& ok) {
    const std::string text = qninit::Message(outcome.message, outcome.code, fixedText, path);
    return qninit::Fail(code, message, ok, outcome.code, text);
}

// Loads the library from the core folder into `module`, runs `start` with it
// (making the wrapper) and registers the handle. A library that fails stays
// loaded and registers nothing.
template <typename Start>
bool LoadLibrary(const LibraryFile& library, const std::string& coreFolder, platform::ModuleHandle& module,
                 Start&& start, std::string& code, std::string& message, bool& ok) {
    const std::string path = coreFolder + platform::ModuleFileName(library.designedName);
    if (!FileExists(path)) return Failed(library.notFound, qninit::kFileNotFound, path, code, message, ok);
    module = platform::LoadModule(path);
    if (module == nullptr) return Failed(library.loadFailed, qninit::kLoadFailed, path, code, message, ok);
    bool started = true;
    try {
        start(module);
    } catch (const ebank::TIOException&) {
        started = false;
    } catch (const ebank::TException&) {
        if (library.caught == Caught::IOExceptionOnly) throw;
        started = false;
    }
    // The message is fetched outside the handler: a failing lookup leaves the loader.
    if (!started) return Failed(library.initFailed, qninit::kInitFailed, path, code, message, ok);
    ConfigStore().SetHandle(library.handleKey, module);
    return true;
}

// A wrapper made from the module; its global stays null when the making fails.
template <typename Wrapper>
auto MadeInto(Wrapper*& global) {
    return [&global](platform::ModuleHandle module) { global = new Wrapper(module); };
}

// A wrapper made from the module into its global, then started with the
// store's module handle; it stays in its global when the start fails.
template <typename Wrapper>
auto MadeIntoAndStarted(Wrapper*& global) {
    return [&global](platform::ModuleHandle module) {
        global = new Wrapper(module);
        global->Init(ConfigStore().GetHandle("HANDLE_PUBINFO"));
    };
}

}  // namespace

CInit::CInit() : coreFolder_(GetModulePath()) {
    SetLogFolder(coreFolder_ + "/../log/");
}

CInit::~CInit() = default;

bool CInit::LoadPubInfo(std::string& code, std::string& message, bool& ok) {
    const auto start = [](platform::ModuleHandle module) {
        gPubInfoIntf = new PubInfoIntf();
        gPubInfoIntf->Init(module);
    };
    return LoadLibrary(kPubInfo, coreFolder_, module_, start, code, message, ok);
}

bool CInit::LoadEKavro(std::string& code, std::string& message, bool& ok) {
    return LoadLibrary(kEKavro, coreFolder_, module_, MadeInto(gCFCAEkavroIntf), code, message, ok);
}

bool CInit::LoadCrypt(std::string& code, std::string& message, bool& ok) {
    return LoadLibrary(kCrypt, coreFolder_, module_, MadeInto(gCryptIntf), code, message, ok);
}

bool CInit::LoadTranslate(std::string& code, std::string& message, bool& ok) {
    return LoadLibrary(kTranslate, coreFolder_, module_, MadeIntoAndStarted(gTranslateIntf), code, message, ok);
}

bool CInit::LoadError(std::string& code, std::string& message, bool& ok) {
    return LoadLibrary(kError, coreFolder_, module_, MadeIntoAndStarted(gErrorIntf), code, message, ok);
}

bool CInit::LoadSafeCom(std::string& code, std::string& message, bool& ok) {
    return LoadLibrary(kSafeCom, coreFolder_, module_, MadeInto(gSafeComIntf), code, message, ok);
}

bool CInit::LoadSyncPara(std::string& code, std::string& message, bool& ok) {
    return LoadLibrary(kSyncPara, coreFolder_, module_, MadeInto(gSyncParaIntf), code, message, ok);
}

bool CInit::LoadAll(std::string& code, std::string& message, bool& ok) {
    using Loader = bool (CInit::*)(std::string&, std::string&, bool&);
    static constexpr Loader kLoaders[] = {
        &CInit::LoadPubInfo, &CInit::LoadEKavro,  &CInit::LoadCrypt,    &CInit::LoadSysData,     &CInit::LoadTranslate,
        &CInit::LoadError,   &CInit::LoadSafeCom, &CInit::LoadSyncPara, &CInit::LoadTransConfig,
    };
    for (const Loader loader : kLoaders) {
        if (!(this->*loader)(code, message, ok)) return false;
    }
    return true;
}

bool CInit::UnloadAll(std::string& code, std::string& message, bool& ok) {
    // The libraries stay mapped, and the token wrapper stays as it is.
    delete gSyncParaIntf;
    gSyncParaIntf = nullptr;
    delete gSafeComIntf;
    gSafeComIntf = nullptr;
    if (gErrorIntf != nullptr) gErrorIntf->UnInit();
    delete gErrorIntf;
    gErrorIntf = nullptr;
    if (gTranslateIntf != nullptr) gTranslateIntf->UnInit();
    delete gTranslateIntf;
    gTranslateIntf = nullptr;
    delete gCryptIntf;
    gCryptIntf = nullptr;
    if (gPubInfoIntf != nullptr) gPubInfoIntf->UnInit();
    delete gPubInfoIntf;
    gPubInfoIntf = nullptr;
    code = "AAAAAAA";
    message = "OK";
    ok = true;
    return true;
}
