/*
 * Carries sign-on, transactions and channel control from several threads to one loaded core
 * library. Calls into the core go through WithCore, which holds coreMutex_ shared, while loading
 * and unloading take it exclusively. The login data sits behind the separate stateMutex_, which is
 * not held during a core call. The expected order is LoadCoreLibrary, InitCom, Login, then
 * Transact; loggedIn_ gates the transactions and channelStarted_ decides whether ReleaseCom has
 * work to do.
 */
#include "server/Qncom.h"

#include <ctime>
#include <optional>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "intf/Safecomintf.h"
#include "platform/module_path.h"
#include "server/Qnstatus_reply.h"

namespace {

constexpr const char* kSuccess = "AAAAAAA";
constexpr const char* kPasswordChangeAction = "QNCHGPWD";

std::string MessageOf(const ebank::TException& failure) { return failure.Message("\r\n", false); }

// The time of day, the date left out.
std::string TimeOfDayText() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16] = {};
    std::strftime(text, sizeof(text), "%H:%M:%S", &parts);
    return text;
}

bool IsSuccessReply(const std::string& reply) { return ebank::EBStream(reply).GetValue("status") == kSuccess; }

}  // namespace

TQnCom::TQnCom() = default;

TQnCom::~TQnCom() = default;

std::string TQnCom::DefaultCoreLibraryPath() {
    return platform::ProgramFolder() + platform::ModuleFileName("QnCore.dll");
}

template <typename Call>
auto TQnCom::WithCore(Call&& call) {
    // The lock lasts until the call returns, so the module cannot be unloaded beneath running
    // code. Being shared, it lets several threads call the core at once. A call passed in here
    // must not load or release the core, since that would wait for this very lock.
    std::shared_lock lock(coreMutex_);
    if (!coreIntf_) throw ebank::TException("ED11001");
    return call(*coreIntf_);
}

TQnCom::LoginData TQnCom::Snapshot() const {
    // Callers get a copy, so a slow core call made with it does not block other threads that need
    // the login data.
    std::lock_guard lock(stateMutex_);
    return login_;
}

std::string TQnCom::UserName() const {
    std::lock_guard lock(stateMutex_);
    return login_.userName;
}

bool TQnCom::LoadCoreLibrary(const std::string& path) {
    std::unique_lock lock(coreMutex_);
    if (coreIntf_) return true;
    platform::ModuleHandle module = platform::LoadModule(path);
    if (module == nullptr) {
        Log("加载QnCore动态库失败:", platform::LastModuleError());
        throw ebank::TException("ED10001");
    }
    // The members are assigned only after Init succeeds. A failed bind therefore frees the module
    // and leaves the object without a core, and a later load can try again.
    auto binding = std::make_unique<QnCoreIntf>(module);
    try {
        binding->Init();
    } catch (const ebank::TException&) {
        platform::FreeModule(module);
        throw;
    }
    coreModule_ = module;
    coreIntf_ = std::move(binding);
    return true;
}

void TQnCom::ReleaseCoreLibrary() {
    try {
        // This comes before the exclusive lock because ReleaseCom takes the same mutex shared
        // through WithCore; inside the lock the thread would block itself. A failed channel
        // release does not stop the unload.
        ReleaseCom();
    } catch (const ebank::TException&) {
    }
    {
        std::unique_lock lock(coreMutex_);
        // The binding goes first, as its function pointers lead into the module freed next.
        coreIntf_.reset();
        if (coreModule_ != nullptr) {
            platform::FreeModule(coreModule_);
            coreModule_ = nullptr;
        }
    }
    Log("释放QnCore.Dll动态库成功", "");
}

void TQnCom::SetVersion(const std::string& version) {
    if (version.empty()) return;
    std::lock_guard lock(stateMutex_);
    login_.version = version;
}

void TQnCom::InitCom(const std::string& machineInfo) {
    try {
        WithCore([&](QnCoreIntf& core) { core.InitCom(machineInfo); });
    } catch (const ebank::TException& failure) {
        Log("InitCom失败:", MessageOf(failure));
        throw;
    }
    // Set before the certificate and provider steps: if the provider code is refused with
    // "ED10008", the channel is already running and ReleaseCom must still end it.
    channelStarted_ = true;
    if (!gCertIndex.empty() && gSafeComIntf != nullptr) {
        gSafeComIntf->SetCertIndex(gCertIndex, static_cast<std::uint32_t>(gCertIndex.size()));
    }
    if (!gCspCode.empty()) {
        const std::optional<int> code = WholeDecimal(gCspCode);
        if (!code) throw ebank::TException("ED10008 " + gCspCode);
        if (gSafeComIntf != nullptr) gSafeComIntf->SetCsp(*code);
    }
}

void TQnCom::ReleaseCom() {
    // The exchange lets just one of several simultaneous callers end the channel, and a second
    // call is a no-op. The flag is cleared even when the core call then throws.
    if (!channelStarted_.exchange(false)) return;
    WithCore([](QnCoreIntf& core) { core.ReleaseCom(); });
}

std::string TQnCom::Login(const std::string& userName, const std::string& password, const std::string& customerNo,
                          const std::string& customerId) {
    // Cleared first, so a failed sign-on leaves the object signed off even if an operator was
    // signed on before.
    loggedIn_ = false;
    Log("通过嵌入式DLL发送登录请求:", "登录名:" + userName);
    const std::string version = Snapshot().version;
    // Both core calls run under one hold of the lock, so the library cannot be unloaded between
    // the sign-on and the question about its result.
    const bool needUpdate = WithCore([&](QnCoreIntf& core) {
        core.Login(version, userName, password, gMachineInfo, customerNo, customerId, gFileCert, "login");
        return core.GetbNeed();
    });
    needUpdate_ = needUpdate;
    {
        std::lock_guard lock(stateMutex_);
        login_.userName = userName;
        // Read after the core's sign-on has succeeded; ReLogin sends this value in place of the
        // password typed by the operator.
        login_.encryptedPassword = StoreValue("ENCRYPTPASSWD");
        login_.customerNo = customerNo;
        login_.customerId = customerId;
    }
    loggedIn_ = true;
    // The core's Login returns no text, so the success reply is composed here.
    const std::string reply = StatusReplyText(kSuccess, StatusTextOf(kSuccess));
    Log("登录成功:", reply);
    return reply;
}

void TQnCom::ReLogin() {
    if (!loggedIn_) throw ebank::TException("ED10002");
    const LoginData login = Snapshot();
    Log("通过嵌入式DLL发送登录请求:", "登录名:" + login.userName);
    WithCore([&](QnCoreIntf& core) {
        core.Login(login.version, login.userName, login.encryptedPassword, gMachineInfo, login.customerNo,
                   login.customerId, gFileCert, "reLogin");
    });
    Log("登录成功:", "");
}

bool TQnCom::Logout() {
    const std::string userName = UserName();
    // The test is on the stored name, not on loggedIn_, and the name outlives a logout. A refused
    // logout leaves loggedIn_ as it was.
    if (userName.empty()) return false;
    Log("通过嵌入式DLL发送注销登录请求:", "登录名:" + userName);
    try {
        WithCore([&](QnCoreIntf& core) { core.Logout(userName); });
    } catch (const ebank::TException& failure) {
        Log("注销失败:", MessageOf(failure));
        return false;
    }
    Log("注销成功:", "");
    loggedIn_ = false;
    return true;
}

void TQnCom::EndSession(const std::string& reason) {
    loggedIn_ = false;
    Log("银行会话已结束:", reason);
    // The notice is copied under the lock and run outside it, so a handler may call UserName or
    // replace the notice without deadlock.
    std::function<void(const std::string&)> notice;
    {
        std::lock_guard lock(stateMutex_);
        notice = sessionEnded_;
    }
    if (notice) notice(reason);
}

void TQnCom::SetSessionEndedNotice(std::function<void(const std::string& reason)> notice) {
    std::lock_guard lock(stateMutex_);
    sessionEnded_ = std::move(notice);
}

std::string TQnCom::Transact(const std::string& request) {
    if (!loggedIn_) throw ebank::TException("ED10002");
    ebank::EBStream stream(request);
    const std::string action = stream.GetValue("action");
    // While the stored flag is "1", "QNLOGSTA" stops here with "ED10006" and does not reach the
    // core; "QNCHGPWD" passes, as it is the way out of this state.
    if (StoreValue("NEEDUPDATEPASSWD") == "1" && action != kPasswordChangeAction) {
        throw ebank::TException("ED10006");
    }
    // Taken from the request before sending, because the core's reply may arrive in another
    // encoding and is converted back to this one below.
    const std::string encoding = stream.GetEncoding();
    if (stream.GetValue("userName").empty()) stream.SetField("userName", UserName());

    const std::string text = stream.ToString();
    Log("送给嵌入式DLL数据", text);
    std::string replyText;
    try {
        replyText = WithCore([&](QnCoreIntf& core) { return core.Trans(text); });
    } catch (const ebank::TException& failure) {
        Log("嵌入式DLL返回错误码:", MessageOf(failure));
        throw;
    }
    Log("嵌入式DLL返回数据:", replyText);

    ebank::EBStream reply(replyText);
    reply.SetEncoding(encoding);
    std::string adjusted = reply.ToString();
    Log("调整编码方式后的返回数据:", adjusted);
    return adjusted;
}

bool TQnCom::QueryLoginStatus() {
    if (!loggedIn_) return false;
    ebank::EBStream request;
    request.SetField("action", "QNLOGSTA");
    request.SetField("userName", UserName());
    const std::string text = request.ToString();
    Log("通过嵌入式DLL发送登录状态查询请求:", text);
    // Failures thrown by Transact, such as "ED10006", pass on to the caller; false stands only for
    // a missing operator or a reply with another status.
    const std::string reply = Transact(text);
    Log("嵌入式DLL返回登录状态查询结果:", reply);
    return IsSuccessReply(reply);
}

bool TQnCom::ChangePassword(const std::string& oldPassword, const std::string& newPassword) {
    if (!loggedIn_) return false;
    ebank::EBStream request;
    request.SetField("action", kPasswordChangeAction);
    request.SetField("userName", UserName());
    request.SetField("timeStamp", TimeOfDayText());
    // Both passwords travel in a one-row list named "MaskField", with the "encrypted" attribute on
    // the fields and on the list.
    ebank::Field oldField("oldPassWord", oldPassword);
    oldField.SetAttribute("encrypted", "y");
    ebank::Field newField("newPassWord", newPassword);
    newField.SetAttribute("encrypted", "y");
    ebank::Row row;
    row.SetField(oldField);
    row.SetField(newField);
    ebank::List masked;
    masked.SetAttribute("name", "MaskField");
    masked.SetAttribute("encrypted", "y");
    masked.AddRow(row);
    request.AddList(masked);
    Log("通过嵌入式DLL发送修改登录密码请求:", "");

    try {
        const std::string reply = Transact(request.ToString());
        Log("嵌入式DLL返回修改登录密码结果:", reply);
        // The result is settled before the channel goes, so a refusal by the bank also releases it
        // and returns false. Should ReleaseCom throw here, the second call in the handler finds
        // the flag cleared and does nothing.
        const bool ok = IsSuccessReply(reply);
        Log("修改密码后释放通讯库...", "");
        ReleaseCom();
        return ok;
    } catch (const ebank::TException& failure) {
        Log("修改登录密码失败:", MessageOf(failure));
        // The change always ends with the channel released.
        try {
            // A failure of the release is dropped so that the rethrow below hands on the original
            // one.
            ReleaseCom();
        } catch (const ebank::TException&) {
        }
        throw;
    }
}

std::string TQnCom::GetCoreConfig() {
    return WithCore([](QnCoreIntf& core) { return core.GetConfig(); });
}

bool TQnCom::SetCoreConfig(const std::string& config) {
    try {
        // A missing core ("ED11001") also ends as false, not as an exception.
        WithCore([&](QnCoreIntf& core) { core.SetConfig(config); });
        return true;
    } catch (const ebank::TException&) {
        return false;
    }
}
