/*
 * Carries the operator's login from request to reloaded parameter files, and the shorter logout.
 * RunLogin sends one request through ExchangeRequest, puts parts of the reply into the store and
 * goes on only when the status is success. From there the order is fixed: GetSyncFiles keeps the
 * reply's file list, StartSyncPara hands that list to the synchroniser, and LoadSysProp decrypts
 * the files in the ENV.SYSPROP folder, the same folder given to the synchroniser. Failures travel
 * as exceptions, with the broader code of a stage wrapped around the cause, and what was stored
 * before a failure is not rolled back.
 */
#include "core/Qnlogin.h"

#include <memory>

#include "core/Qnconfig.h"
#include "core/Qninit.h"
#include "core/Qninit_support.h"
#include "core/Qnnotice.h"
#include "core/Qntrans.h"
#include "core/Qnutils.h"
#include "core/Qnworkerthread.h"
#include "core/Syncparaintf.h"
#include "ebank/exception.h"
#include "ebank/iniplus.h"
#include "ebank/string_vector.h"
#include "intf/Cryptintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "intf/Safecomintf.h"
#include "platform/thread_info.h"

namespace {

constexpr char kSuccess[] = "AAAAAAA";
constexpr char kLoginReplyWithoutStatus[] = "ED11115";
constexpr char kExpiredCertificates[] = "EEEEEEE";
constexpr char kMaskField[] = "MaskField";
constexpr char kUserDataList[] = "userDataList";
constexpr char kSyncFilesList[] = "QNLGSYSFILES";
// DispatchToWorker gets no separate size argument for the error buffer, so this constant has to
// cover the longest text it writes.
constexpr std::size_t kErrorBufferSize = 256;

// The certificate lists of the reply, stored in this order when it has them.
constexpr const char* kCertLists[] = {"CERTPERIOD", "CERTINPERIOD", "CERTPASSED"};

// A component that is not loaded becomes "CF18020" here rather than a call through a null pointer.
SyncParaIntf& Synchroniser() {
    if (gSyncParaIntf == nullptr) throw ebank::TIOException("CF18020", "");
    return *gSyncParaIntf;
}

// Shared by the real request and the logged copy, so both show the same fields. The password is
// left out on purpose: it differs between the two and is added by PasswordList.
void AddLoginFields(ebank::EBStream& request, const std::string& clientVersion, const TLoginArguments& arguments) {
    request.SetField("ClientVer", clientVersion);
    request.SetField("action", "QNUSRLGN");
    request.SetField("userName", arguments.userName);
    request.SetField("version", arguments.version);
    request.SetField("ComputerID", arguments.computerId);
    request.SetField("LGNNEWFLAG", "1");
    request.SetField("cstNo", arguments.cstNo);
    request.SetField("cstId", arguments.cstId);
    request.SetField("fileCert", arguments.fileCert);
}

// The list "MaskField" with its one "passWord" row; `marked` adds the
// "encrypted" attributes the bank reads.
ebank::List PasswordList(const std::string& password, bool marked, bool listEncrypted) {
    ebank::Field field("passWord", password);
    if (marked) field.SetAttribute("encrypted", "y");
    ebank::Row row;
    row.SetField(field);
    ebank::List list;
    list.SetAttribute("name", kMaskField);
    // The field is marked in both login modes, the list around it just for loginMode "login". A
    // relogin therefore sends its token with one mark, on the field.
    if (marked && listEncrypted) list.SetAttribute("encrypted", "y");
    list.AddRow(row);
    return list;
}

ebank::List AdapterList() {
    ebank::List list;
    list.SetAttribute("name", kUserDataList);
    AddMacAddressList(list);
    return list;
}

void PutStoreValue(const PubInfoIntf& store, const char* name, const std::string& value) {
    store.SetValue(name, ebank::Field("Key", value));
}

// A list the reply lacks is not cleared: the store keeps what it held under that name. The notice
// is composed from the store, not from the reply.
void StoreCertLists(const PubInfoIntf& store, const ebank::EBStream& reply) {
    for (const char* name : kCertLists) {
        if (reply.HasList(name)) store.SetList(name, reply.GetList(name));
    }
}

// Ends what StartSyncPara started, whatever happened in between.
class SyncSession {
public:
    SyncSession() = default;
    ~SyncSession() {
        // Each step has its own catch. The destructor also runs while StartSyncPara unwinds from a
        // failure, where an escaping exception would end the program, and a failing UnInitThread
        // must not keep UnInit from running.
        try {
            if (threadStarted) BoundChannel().UnInitThread();
        } catch (...) {
        }
        try {
            // Depends on the component's presence alone, so UnInit is also called when Init failed
            // or was not reached.
            if (gSyncParaIntf != nullptr) gSyncParaIntf->UnInit();
        } catch (...) {
        }
    }
    SyncSession(const SyncSession&) = delete;
    SyncSession& operator=(const SyncSession&) = delete;

    // Only a context this step opened is ended by it: the calling thread may
    // hold one of its own (QnInitCom's), which must stay.
    bool threadStarted = false;
};

// The synchronised files and the password that decrypts them.
class SysPropFolder {
public:
    SysPropFolder()
        : folder_(qninit::EnvironmentFolder("ENV.SYSPROP")), sysData_(qninit::EnvironmentFolder("ENV.SYSDATA")) {}

    // Joins without adding a separator, so the folder value must already end with one.
    std::string Path(const char* name) const { return folder_ + name; }
    bool Exists(const char* name) const { return FileExists(Path(name)); }

    bool Decrypt(const char* name, ebank::Ini& into) {
        return ConfigCipher().DecryptIni(into, Path(name), Password(), kConfigAlgorithm, kConfigFlag);
    }
    bool Decrypt(const char* name, ebank::Iniplus& into) {
        return ConfigCipher().DecryptIniplus(into, Path(name), Password(), kConfigAlgorithm, kConfigFlag);
    }

private:
    const std::string& Password() {
        // Fetched at the first decryption and then reused for the other files; an empty string
        // means "not fetched yet". A missing first file is thus reported before a password is
        // asked for.
        if (password_.empty()) password_ = RequireConfigPassword(sysData_);
        return password_;
    }

    std::string folder_;
    std::string sysData_;
    std::string password_;
};

// "CF21001 ;_ ;" and the path, as one item.
[[noreturn]] void RaiseWithPath(const char* code, const std::string& path) {
    throw ebank::TException(std::string(code) + " ;_ ;" + path);
}

}  // namespace

TQnLogin::TQnLogin() = default;
TQnLogin::~TQnLogin() = default;

void TQnLogin::FillLoginRequest(ebank::EBStream& request, const TLoginArguments& arguments) {
    const std::string clientVersion = ConfigStore().GetIniValue("SYSCFG_DATA", "Application", "Version");
    // Gathered once, so that the log and the request name the same adapters.
    ebank::List adapters = AdapterList();

    ebank::EBStream logged;
    AddLoginFields(logged, clientVersion, arguments);
    ebank::List hiddenPassword = PasswordList("******", false, false);
    logged.AddList(hiddenPassword);
    ebank::List loggedAdapters = adapters;
    logged.AddList(loggedAdapters);
    LogA2(logged.ToString());

    // Drops whatever the caller's stream held before, as the fields are added one by one.
    request.Clear();
    AddLoginFields(request, clientVersion, arguments);
    // The comparison is exact: any mode other than "login" is sent in the relogin form.
    ebank::List password = PasswordList(arguments.passWord, true, arguments.loginMode == "login");
    request.AddList(password);
    request.AddList(adapters);
}

void TQnLogin::GetSyncFiles(const ebank::EBStream& reply) {
    if (!reply.HasList(kSyncFilesList)) throw ebank::TException("ED11105");
    syncFiles_ = reply.GetList(kSyncFilesList);
}

void TQnLogin::StartSyncPara() {
    const std::string folder = qninit::EnvironmentFolder("ENV.SYSPROP");
    try {
        // Declared inside the try block, so its destructor runs before the handler below: context
        // and component are already ended when "ED11106" is thrown.
        SyncSession session;
        LogA2("参数同步调用初始化线程.");
        BoundChannel().InitThread(platform::CurrentThreadId());
        // Set after InitThread has returned. If that call throws, the flag stays false and the
        // destructor leaves the thread's context alone.
        session.threadStarted = true;
        LogA2("初始化参数同步模块.");
        Synchroniser().Init(ConfigStore().GetHandle("HANDLE_PUBINFO"), folder, folder);
        LogA2("与服务器端进行参数同步.");
        Synchroniser().Sync(syncFiles_, forcedFiles_);
        LogA2("参数同步完毕.");
    } catch (const ebank::TException& failure) {
        throw ebank::TException("ED11106", failure);
    }
}

void TQnLogin::LoadSysProp() {
    try {
        LogA2("Load LANGUAGEDATA.XML Begin");
        SysPropFolder files;
        if (!files.Exists("LANGUAGEDATA.XML")) RaiseWithPath("CF21001", files.Path("LANGUAGEDATA.XML"));
        // This object serves as the target of two decryptions in turn. It is emptied before each,
        // so that no entry of an earlier document mixes with the new one.
        Clear();
        if (!files.Decrypt("LANGUAGEDATA.XML", *this)) RaiseWithPath("CF21002", files.Path("LANGUAGEDATA.XML"));
        LogA2("Load LANGUAGEDATA.XML End");
        LogA2("SetPubinfo LANGUAGEDATA.XML Begin");
        // Has to happen before the next Clear, which empties this same document for the error
        // texts. If a later file fails, the new language data is already in the store.
        ConfigStore().SetIni("LANGUAGE_DATA", *this);
        LogA2("SetPubinfo LANGUAGEDATA.XML End");

        LogA2("Load ERRORDATA.XML Begin");
        if (!files.Exists("ERRORDATA.XML")) RaiseWithPath("CF21003", files.Path("ERRORDATA.XML"));
        Clear();
        // The raw error file needs a document of its own: BuildErrorData reads it while filling
        // this object with the texts for the current language code.
        ebank::Ini errorTexts;
        if (!files.Decrypt("ERRORDATA.XML", errorTexts)) RaiseWithPath("CF21004", files.Path("ERRORDATA.XML"));
        LogA2("Load ERRORDATA.XML End");
        LogA2("ExchangeErrorData Begin");
        BuildErrorData(errorTexts, *this, CInit::GetLanguageCode());
        LogA2("ExchangeErrorData End");
        LogA2("SetPubinfo ERRORDATA.XML Begin");
        ConfigStore().SetIni("ERROR_DATA", *this);
        LogA2("SetPubinfo ERRORDATA.XML End");

        // A rule file that does not decrypt would store an empty document and
        // switch every check or limit off: the stored one stays instead.
        qninit::LoadRuleFiles(
            [&](ebank::Iniplus& rules) {
                // Missing and undecryptable files get separate codes, here "ED11108" and
                // "ED11113". Both loaders throw instead of returning false, so a bad file makes
                // the whole login fail.
                if (!files.Exists("TRANSCFG.XML")) throw ebank::TException("ED11108");
                if (!files.Decrypt("TRANSCFG.XML", rules)) throw ebank::TException("ED11113");
                return true;
            },
            [&](ebank::Ini& limits) {
                if (!files.Exists("TRANSFRQ.XML")) throw ebank::TException("ED11109");
                if (!files.Decrypt("TRANSFRQ.XML", limits)) throw ebank::TException("ED11114");
                return true;
            });
    } catch (const ebank::TException& failure) {
        throw ebank::TException("ED11107", failure);
    }
}

std::string TQnLogin::BuildCertNotice() { return ComposeStoredCertNotice(); }

void RunLogin(const TLoginArguments& arguments) {
    TQnLogin login;
    ebank::EBStream request;
    login.FillLoginRequest(request, arguments);
    ebank::EBStream reply;
    ExchangeRequest(request, reply);

    const PubInfoIntf& store = ConfigStore();
    // Done before the status is examined, so even a refused login renews the certificate lists,
    // and BuildCertNotice on the next line already sees them.
    StoreCertLists(store, reply);
    const std::string notice = login.BuildCertNotice();
    // Tested before the status: with this flag the login ends with "ED11111", whatever status the
    // reply carries.
    if (reply.GetValue("LGNNEWFLAG") == kExpiredCertificates) {
        if (!notice.empty()) {
            LogA2("存在已过期3个月证件");
            LogA2(notice);
        }
        throw ebank::TException("ED11111");
    }
    if (!notice.empty()) LogA2(notice);

    // A refusal of the bank (wrong password, locked user ...) is a failed
    // login: the caller must not take the operator for signed on. What an
    // earlier login stored stays.
    const std::string status = reply.GetValue("status");
    LogA2("登录报文响应结果:");
    LogA2(status);
    // The bank's status itself becomes the exception text, so the caller sees the bank's code; a
    // reply with no status raises "ED11115".
    if (status != kSuccess) throw ebank::TException(status.empty() ? kLoginReplyWithoutStatus : status);

    PutStoreValue(store, "NEEDUPDATE", reply.GetValue("stt"));
    PutStoreValue(store, "CERTENDDATE", reply.GetValue("certEndDate"));
    PutStoreValue(store, "CERTSTARTDATE", reply.GetValue("certBeginDate"));
    const std::string passwordChange = reply.GetValue("isRetPswd");
    // An empty answer is stored as "0", so the store does not hold an empty value under this name.
    PutStoreValue(store, "NEEDUPDATEPASSWD", passwordChange.empty() ? "0" : passwordChange);
    PutStoreValue(store, "ENCRYPTPASSWD", reply.GetValue("encryptPswd"));

    LogA2("获取参数同步信息");
    login.GetSyncFiles(reply);
    LogA2("StartSyncPara Begin");
    login.StartSyncPara();
    LogA2("StartSyncPara End");
    LogA2("LoadSysProp Begin");
    login.LoadSysProp();
    LogA2("LoadSysProp End");
}

void RunLogout(const std::string& userName) {
    ebank::EBStream request;
    FillLogoutRequest(request, userName);
    LogA2(request.ToString());
    ebank::EBStream reply;
    // A failed exchange throws here; a reply that can be parsed, whatever its status, lets the
    // logout go on to release the context.
    ExchangeRequest(request, reply);  // what the bank answers is not examined
    UnInitThreadCom();
}

void ExchangeRequest(const ebank::EBStream& request, ebank::EBStream& reply) {
    char errBuf[kErrorBufferSize] = {};
    char* buffer = nullptr;
    int length = 0;
    const std::string text = request.ToString();
    if (DispatchToWorker(text.c_str(), &buffer, &length, errBuf) != 1) {
        // The error text is split at line ends, so a wrapped failure such as "ED11309" followed by
        // its cause on the next line arrives as two items.
        const ebank::StringVector items(errBuf, "\r\n", true);
        throw ebank::TException(items.empty() ? ebank::StringVector{kUnexpectedFailureCode} : items);
    }
    // Takes over the reply buffer before parsing, so that FreeReplyBuffer is called even when the
    // text is not a valid message.
    const std::unique_ptr<char, void (*)(char*)> hold(buffer, &FreeReplyBuffer);
    // Parsed into a local first: if parsing throws, the caller's reply is unchanged. The text is
    // bounded by the returned length, not by a terminating zero.
    const ebank::EBStream parsed(std::string(buffer, static_cast<std::size_t>(length)));
    reply = parsed;
}
