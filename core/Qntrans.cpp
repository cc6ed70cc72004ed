#include "core/Qntrans.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "ebank/exception.h"
#include "ebank/row.h"
#include "intf/Qnlog.h"
#include "platform/text_codec.h"

// Guards gFrqPool. TimeAllow tests and counts within one hold, so two transactions cannot both
// take the last free call.
ebank::TLocker gFrqPoolLocker;

namespace {

const char* const kTransConfig = "TRANSCFG";
const char* const kTransFrequency = "TRANSFRQ";
// Searched in this order, and the first class that lists the action wins: one listed under both
// "ASTRICT" and "QUERY" counts as "ASTRICT".
const char* const kClasses[] = {"ASTRICT", "PAYMENT", "QUERY"};

// Blanks and control characters, as the bank's host ignores them.
std::string TrimControls(const std::string& text) {
    // Bytes are compared as unsigned: where char is signed, the high bytes of Chinese text would
    // be negative, fall below 32 and be cut off.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(begin, end - begin);
}

// The two flags lean opposite ways: anything but "true" means a plain field, while anything but
// "false", even an empty value, means mandatory.
bool IsListRule(const std::string& inList) { return inList == "true"; }
bool IsMandatory(const std::string& notNull) { return notNull != "false"; }

// Longer than the rule allows; the limit compares as unsigned, so a negative
// one never fails.
// Counts the bytes the bank gets. Text without a GBK form is the channel's
// to refuse, with the field's name, before anything is sent.
bool TooLong(const std::string& value, std::int32_t limit) {
    std::string gbk;
    if (!platform::Utf8ToGbkExactly(value, gbk)) return false;
    return static_cast<std::uint64_t>(gbk.size()) > static_cast<std::uint32_t>(limit);
}

// Logs what went wrong while the reply's status texts were filled in.
void LogStatusTextFailure(const std::string& what) noexcept {
    try {
        std::string text = "取状态说明失败:" + what;
        try {
            // Rethrows the exception being handled, to sort it by type. This function may
            // therefore be called from inside a catch block and nowhere else; without a current
            // exception the program would end.
            throw;
        } catch (const ebank::TException& failure) {
            text += "\r\n" + failure.Message("\r\n", false);
        } catch (const std::exception& failure) {
            text += "\r\n" + std::string(failure.what());
        } catch (...) {
        }
        LogA2(text);
    } catch (...) {
        // Nothing more to do: the reply goes back as it is.
    }
}

// The error component's text of a status; false, with the failure logged,
// when it cannot be had.
bool LookUpStatusText(const std::string& status, std::string& text) {
    try {
        text = TransServices().GetStatusText(status);
        return true;
    } catch (...) {
        LogStatusTextFailure(status);
    }
    return false;
}

}  // namespace

CDeal::CDeal(const ebank::EBStream& message) {
    try {
        encoding = message.GetEncoding();
        action = message.GetValue("action");
    } catch (const ebank::TException&) {
        throw ebank::TException("ED11303");
    }

    ebank::Row criteria;
    criteria.SetField(ebank::Field("action", action));
    TTransServices& services = TransServices();
    for (const char* className : kClasses) {
        // Only the action is tried against each class list; a failure of the service itself leaves
        // the constructor with its own code.
        const ebank::List members = services.GetIniplusList(kTransConfig, className);
        if (members.SelectRows(criteria, true).GetRowCount() > 0) {
            transClass = className;
            break;
        }
    }
    if (transClass.empty()) throw ebank::TException("ED11311");

    request = message;
    request.SetEncoding(encoding);
    try {
        // The rule list bears the action's own name.
        rules = services.GetIniplusList(kTransConfig, action);
    } catch (const ebank::TException&) {
        throw ebank::TException("ED11305");
    }
}

CDeal::~CDeal() = default;

void CDeal::CheckReqData() {
    try {
        for (std::size_t i = 0; i < rules.GetRowCount(); ++i) {
            ebank::Row& rule = rules.GetRowRef(i);
            const std::string notNull = rule.GetValue("notNull");
            const std::string name = rule.GetValue("name");
            const std::string inList = rule.GetValue("inList");
            const std::string listName = rule.GetValue("listName");
            const std::string maxLength = rule.GetValue("maxLength");
            // Must come first: it writes the trimmed value back into the request, and the next two
            // checks read it from there. With maxLength 3, " 12 " passes as "12".
            CheckNotNull(name, inList, listName, notNull);
            CheckMaxLength(name, inList, listName, maxLength);
            // A rule without this field gets no host length check.
            if (rule.HasField("funcID")) {
                const std::string funcID = rule.GetValue("funcID");
                CheckFuncID(name, inList, listName, funcID, maxLength);
            }
        }
    } catch (const ebank::TException& failure) {
        throw ebank::TException("ED11307", failure);
    }
}

void CDeal::CheckNotNull(const std::string& name, const std::string& inList, const std::string& listName,
                         const std::string& notNull) {
    const bool mandatory = IsMandatory(notNull);
    if (!IsListRule(inList)) {
        const std::string value = TrimControls(request.GetValue(name));
        // Written back for optional fields as well, so the trimmed value is what Do sends.
        request.SetField(name, value);
        if (mandatory && value.empty()) throw ebank::TException("ED11306 " + name);
        return;
    }

    // Stays false when the list is absent or has no rows; a mandatory field in a list then fails
    // with "ED11310" at the end.
    bool examined = false;
    if (request.HasList(listName)) {
        ebank::List list = request.GetList(listName);
        for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
            // A reference into the local list, so the assignment below changes the row itself; the
            // request sees it once AddList puts the list back.
            std::string& value = list.GetRowRef(i).GetValue(name);
            value = TrimControls(value);
            examined = true;
            if (mandatory && value.empty()) {
                request.AddList(list);  // the rows trimmed so far stay trimmed
                throw ebank::TException("ED11315 " + name);
            }
        }
        request.AddList(list);
    }
    if (mandatory && !examined) throw ebank::TException("ED11310");
}

void CDeal::CheckMaxLength(const std::string& name, const std::string& inList, const std::string& listName,
                           const std::string& maxLength) {
    const std::int32_t limit = ReadDecimal(maxLength);
    if (!IsListRule(inList)) {
        // The text carries the field and its limit, for example "ED11313 amount ;12".
        if (TooLong(request.GetValue(name), limit)) throw ebank::TException("ED11313 " + name + " ;" + maxLength);
        return;
    }
    // No failure here: if the field was mandatory, CheckNotNull has already refused the missing
    // list.
    if (!request.HasList(listName)) return;
    const ebank::List& list = request.GetList(listName);
    for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
        if (TooLong(list.GetRowRefConst(i).GetField(name).GetValue(), limit)) {
            throw ebank::TException("ED11314 " + name + " ;" + maxLength);
        }
    }
}

void CDeal::CheckFuncID(const std::string& name, const std::string& inList, const std::string& listName,
                        const std::string& funcID, const std::string& maxLength) {
    if (!IsListRule(inList)) {
        CheckByFuncID(funcID, name, request.GetValue(name), maxLength);
        return;
    }
    if (!request.HasList(listName)) return;
    const ebank::List& list = request.GetList(listName);
    for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
        CheckByFuncID(funcID, name, list.GetRowRefConst(i).GetField(name).GetValue(), maxLength);
    }
}

void CDeal::CheckByFuncID(const std::string& funcID, const std::string& name, const std::string& value,
                          const std::string& maxLength) {
    const char* code = nullptr;
    switch (funcID.empty() ? '\0' : funcID[0]) {
        case '1': code = "ED11316"; break;
        case '2': code = "ED11317"; break;
        case '3': code = "ED11318"; break;
        case '4':
            // A reference the bank keeps and compares: nothing it could read otherwise.
            for (const char c : value) {
                const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                     c == '-' || c == '_';
                if (!allowed) throw ebank::TException("ED11319 " + name);
            }
            return;
        default: return;
    }
    if (!CheckHostLength(value, maxLength)) throw ebank::TException(code);
}

void CDeal::TimeAllow() {
    TransServices().GetIni(kTransFrequency);  // a store that fails here fails the transaction

    FRQ_INFORMATION refused;
    TDateTime now = 0;
    {
        std::lock_guard<ebank::TLocker> hold(gFrqPoolLocker);
        FRQ_INFORMATION& entry = gFrqPool[transClass];
        // A class whose interval is zero or negative has no limit, and its calls are not counted.
        if (entry.interval <= 0) return;
        now = CurrentDateTime();
        const std::int32_t elapsed = SecondsBetween(entry.beginTime, now);
        const std::int32_t sinceLast = SecondsBetween(entry.lastTime, now);
        // A call exactly at the end of the cycle still belongs to it: with cycle 60, second 60 is
        // inside and second 61 starts anew.
        if (elapsed > entry.cycle) {
            ResetCycle(entry, now);
            CountCall(entry, now);
            return;
        }
        // Up to max calls pass freely, then one per interval. With max 3 and interval 10, after
        // calls at seconds 0, 1 and 2 one at second 5 is refused, while one at second 13 passes,
        // 11 seconds after the last. Refused calls leave lastTime alone, so retrying does not
        // lengthen the wait.
        if (entry.count < entry.max || sinceLast > entry.interval) {
            CountCall(entry, now);
            return;
        }
        // Copied so that the log lines below are written without holding the lock that other
        // transactions wait for.
        refused = entry;
    }
    LogA2("循环周期:" + std::to_string(refused.cycle));
    LogA2("本周期起始时间:" + DateTimeToString(refused.beginTime));
    LogA2("本周期上次交易时间:" + DateTimeToString(refused.lastTime));
    LogA2("本次交易时间:" + DateTimeToString(now));
    LogA2("到达限制后调用间隔:" + std::to_string(refused.interval));
    LogA2("最大无限制调用次数:" + std::to_string(refused.max));
    LogA2("本周期内已经调用次数:" + std::to_string(refused.count));
    throw ebank::TException("ED11308");
}

// Leaves the count at 0; the CountCall that follows makes the current call the first of the new
// cycle. Both helpers change a pool entry, so the caller holds gFrqPoolLocker.
void CDeal::ResetCycle(FRQ_INFORMATION& entry, TDateTime now) {
    entry.count = 0;
    entry.beginTime = now;
    entry.lastTime = entry.beginTime;
}

void CDeal::CountCall(FRQ_INFORMATION& entry, TDateTime now) {
    // Stops at the maximum, since an overflow to a negative count would look like free calls
    // again.
    if (entry.count < std::numeric_limits<std::int32_t>::max()) ++entry.count;
    entry.lastTime = now;
}

void CDeal::Do() {
    try {
        reply = TransServices().SendStream(action, request);
    } catch (const ebank::TException& failure) {
        throw ebank::TException("ED11309", failure);
    }
}

void CDeal::FillStatusText() {
    // The bank has answered by now: whatever happens here, its reply goes back.
    try {
        std::string text;
        const std::string status = reply.GetValue("status");
        // When the lookup fails, the failure is logged and the reply's statusText is left as it
        // was.
        if (!status.empty() && LookUpStatusText(status, text)) reply.SetField("statusText", text);

        // The names are collected first because AddList changes the reply's lists, which must not
        // happen while they are being iterated.
        std::vector<std::string> listNames;
        for (const auto& entry : reply.GetLists()) listNames.push_back(entry.first);
        for (const std::string& listName : listNames) {
            ebank::List list = reply.GetList(listName);
            bool changed = false;
            for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
                ebank::Row& row = list.GetRowRef(i);
                // Rows without a status are passed over. Unlike the reply's own status, an empty
                // one in a row is still looked up.
                if (!row.HasField("status")) continue;
                if (LookUpStatusText(row.GetField("status").GetValue(), text)) {
                    row.SetField(ebank::Field("statusText", text));
                    changed = true;
                }
            }
            // The rows were changed in a local list; it goes back when at least one text was
            // found.
            if (changed) reply.AddList(list);
        }
    } catch (...) {
        LogStatusTextFailure(std::string());
    }
}
