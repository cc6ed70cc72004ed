#include "core/Qncoreapi_channel.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/Qnconfig.h"
#include "core/Qncoreapi.h"
#include "core/Qnthreaddata.h"
#include "core/Qntrans.h"
#include "core/Qnutils.h"
#include "ebank/exception.h"
#include "ebank/row.h"
#include "ebank/string_util.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "intf/Safecomintf.h"
#include "platform/module_loader.h"
#include "platform/thread_info.h"

namespace {

constexpr char kSysConfig[] = "SYSCONFIG_DATA";
constexpr char kCommSection[] = "APPLICATION.COMM";
constexpr std::int32_t kDefaultWorkerCount = 10;
// More threads than this would take the host down: a larger setting starts
// this many.
constexpr std::int32_t kMaxWorkerCount = 1024;
// Last item of every failure text of QnInitCom.
constexpr char kChannelNotStarted[] = "ED11103";
constexpr char kArgumentsInvalid[] = "ED11A01";
constexpr char kPoolNotStarted[] = "ED11A02";

// One QnInitCom or QnReleaseCom at a time: two starts at once would each end
// the other's pool.
std::mutex gChannelStartLock;

// QnInitCom's lines go to the core's day log and to Log, which is silent in the core.
void InitComLog(const char* text) {
    LogA2(text);
    Log(text, "");
}

std::string IniText(const ebank::Ini& ini, const char* section, const char* key) {
    return ini.GetField(section, key).GetValue();
}

ebank::Row ChannelInitRow(const ebank::Ini& sysConfig, const std::string& machineInfo) {
    const PubInfoIntf& store = ConfigStore();
    ebank::Row row = sysConfig.GetSection(kCommSection);
    const auto set = [&row](const char* name, const std::string& value) { row.SetField(ebank::Field(name, value)); };
    set("CRTLGN", IniText(sysConfig, "User", "CertLogin"));
    set("VERSION", IniText(sysConfig, "Application", "Version"));
    set("ROOTDIR", IniText(sysConfig, "Application", "InstallPath"));
    set("DLLFIL", store.GetField("ENVIRONMENT", "ENV.MAINDIR").GetValue() + platform::ModuleFileName("HttpCom.dll"));
    set("hEKAVRO", std::to_string(reinterpret_cast<std::intptr_t>(store.GetHandle("HANDLE_EKAVRO"))));
    set("PROXY", store.GetIniValue(kSysConfig, "APPLICATION.PROXY", "Proxy"));
    set("PINPWD", machineInfo);
    set("HOSTCMD", row.GetField("APPSERVER").GetValue() + "/QnServlet");
    set("HSTFIL", "HOSTS.TXT");
    set("CMPFLG", "1");
    set("CRYFLG", "0");
    return row;
}

// Steps 1 to 6: arguments, init row, log switch, channel, this thread's context.
void StartChannel(const char* machineInfo, char* errBuf, ebank::Ini& sysConfig) {
    InitComLog("参数检查开始");
    if (machineInfo == nullptr || errBuf == nullptr) {
        InitComLog("QnInitCom入口参数无效.");
        throw ebank::TException(kArgumentsInvalid);
    }
    InitComLog("参数检查结束");
    sysConfig = ConfigStore().GetIni(kSysConfig);
    InitComLog("从PubInfo中获取初始化通讯模块需要的必要属性");
    const ebank::Row row = ChannelInitRow(sysConfig, machineInfo);
    gA2LogEnabled = row.GetField("LogFlag").GetValue() == "Y";
    InitComLog("InitCom Begin");
    BoundChannel().InitCom(row);
    InitComLog("InitCom End");
    InitComLog("InitThreadData Begin");
    BoundChannel().InitThread(platform::CurrentThreadId());
    InitComLog("InitThreadData End");
}

// Steps 7 and 8. The new pool is complete before it replaces the old one,
// which ends only then: a transaction arriving meanwhile runs on one of
// them. A pool that cannot be completed ends alone; the old one stays.
// A count beyond the ceiling starts the ceiling's, with a line that says so.
void StartPool(std::int32_t count) {
    if (count > kMaxWorkerCount) {
        InitComLog(("MinThreadCount " + std::to_string(count) + " 超过上限，按 " + std::to_string(kMaxWorkerCount) +
                    " 个工作线程启动")
                       .c_str());
        count = kMaxWorkerCount;
    }
    const auto pool = std::make_shared<TThreadManager>();
    LogA2("InitPool Begin");
    pool->AddWorkers(count);
    LogA2("InitPool End");
    InstallThreadManager(pool);
}

int FailInitCom(char* errBuf, const ebank::TException& failure) {
    return FailCall(errBuf, ebank::TException(kChannelNotStarted, failure).Message("\r\n", false));
}

int FailStart(const ebank::TException& failure, char* errBuf) {
    try {
        BoundChannel().UnInitThread();
    } catch (...) {
        // No channel to end a context of.
    }
    return FailInitCom(errBuf, failure);
}

// The last way out, without allocating.
int FailInitComUnexpectedly(char* errBuf) noexcept {
    static constexpr char kText[] = "ED11601\r\nED11103";
    if (errBuf != nullptr) std::memcpy(errBuf, kText, sizeof kText);
    return 0;
}

}  // namespace

std::int32_t ConfiguredWorkerCount(const ebank::Ini& sysConfig) {
    return WholeDecimal(ebank::StringTrim(IniText(sysConfig, kCommSection, "MinThreadCount"))).value_or(kDefaultWorkerCount);
}

int StartBankChannel(const char* machineInfo, char* errBuf) noexcept {
    try {
        const std::lock_guard<std::mutex> oneAtATime(gChannelStartLock);
        // After a failed start-up nothing is started: the start-up's code says why.
        std::string startupCode;
        if (StartupFailure(startupCode)) return FailInitCom(errBuf, ebank::TException(startupCode));
        ebank::Ini sysConfig;
        try {
            StartChannel(machineInfo, errBuf, sysConfig);
        } catch (const ebank::TException& failure) {
            return FailStart(failure, errBuf);
        } catch (...) {
            return FailStart(ebank::TException(kUnexpectedCallFailure), errBuf);
        }
        // A pool without all its workers would pass for a started channel.
        try {
            StartPool(ConfiguredWorkerCount(sysConfig));
        } catch (const ebank::TException& failure) {
            return FailStart(ebank::TException(kPoolNotStarted, failure), errBuf);
        } catch (...) {
            return FailStart(ebank::TException(kPoolNotStarted), errBuf);
        }
        return 1;
    } catch (...) {
        return FailInitComUnexpectedly(errBuf);
    }
}

void ReleaseBankChannel() noexcept {
    try {
        const std::lock_guard<std::mutex> oneAtATime(gChannelStartLock);
        try {
            ReleaseThreadManager();
        } catch (...) {
            // The pool is gone or going; the thread's context still ends below.
        }
        try {
            BoundChannel().UnInitThread();
        } catch (...) {
            // No channel: nothing to end.
        }
    } catch (...) {
        // The lock could not be taken: nothing was ended.
    }
}
