#include "banksim/kept_state.h"

#include <charconv>
#include <filesystem>

#include "banksim/file_util.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/list.h"

namespace banksim {

namespace {

ebank::Row MakeRow(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::Row row;
    for (const auto& [name, value] : fields) row.SetField(ebank::Field(name, value));
    return row;
}

void AddList(ebank::EBStream& message, const char* name, const std::vector<ebank::Row>& rows) {
    ebank::List list;
    list.SetAttribute("name", name);
    for (const ebank::Row& row : rows) list.AddRow(row);
    message.AddList(list);
}

// Each row of the list, with every named field present.
template <typename Visit>
bool ForEachRow(const ebank::EBStream& message, const char* listName, std::initializer_list<const char*> fields,
                Visit visit, std::string& error) {
    if (!message.HasList(listName)) return true;
    const ebank::List& list = message.GetList(listName);
    for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
        const ebank::Row& row = list.GetRowRefConst(i);
        for (const char* field : fields) {
            if (!row.HasField(field)) {
                error = std::string("list \"") + listName + "\" row " + std::to_string(i + 1) + " has no \"" + field +
                        "\"";
                return false;
            }
        }
        visit(row);
    }
    return true;
}

}  // namespace

bool ReadKeptState(const std::string& path, KeptState& state, std::string& error) {
    state = KeptState();
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return true;
    std::string text;
    if (!ReadWholeFile(path, text, kMaxStateFileBytes)) {
        error = path + ": cannot be read or larger than " + std::to_string(kMaxStateFileBytes) + " bytes";
        return false;
    }
    try {
        const ebank::EBStream message(text);
        const std::string serial = message.GetValue("serial");
        if (!serial.empty()) {
            const auto [end, failure] = std::from_chars(serial.data(), serial.data() + serial.size(), state.serial);
            if (failure != std::errc() || end != serial.data() + serial.size()) {
                error = path + ": \"serial\" is not a number";
                return false;
            }
        }
        const auto value = [](const ebank::Row& row, const char* name) { return row.GetField(name).GetValue(); };
        bool ok = ForEachRow(message, "certificates", {"DN", "CERTNO", "beginDate", "endDate"},
                             [&](const ebank::Row& row) {
                                 state.certificates[value(row, "DN")] = {value(row, "CERTNO"),
                                                                         value(row, "beginDate"),
                                                                         value(row, "endDate")};
                             },
                             error) &&
                  ForEachRow(message, "usedCodes", {"ORGNO", "DOWNCODE"},
                             [&](const ebank::Row& row) {
                                 state.usedCodes.emplace(value(row, "ORGNO"), value(row, "DOWNCODE"));
                             },
                             error) &&
                  ForEachRow(message, "passwords", {"userName", "password", "changePassword"},
                             [&](const ebank::Row& row) {
                                 state.passwords[value(row, "userName")] = {value(row, "password"),
                                                                            value(row, "changePassword") == "1"};
                             },
                             error) &&
                  ForEachRow(message, "payments", {"clientRef", "action", "fingerprint", "reply"},
                             [&](const ebank::Row& row) {
                                 state.payments[value(row, "clientRef")] = {value(row, "action"),
                                                                            value(row, "fingerprint"),
                                                                            value(row, "reply")};
                             },
                             error) &&
                  ForEachRow(message, "batches", {"batchNo"},
                             [&](const ebank::Row& row) { state.batches.insert(value(row, "batchNo")); }, error);
        if (!ok) {
            error = path + ": " + error;
            return false;
        }
        // Every kept reply must be a message again.
        for (const auto& [clientRef, payment] : state.payments) ebank::EBStream check(payment.reply);
    } catch (const ebank::TException& failure) {
        error = path + ": not a readable state (" + failure.Message(" ", false) + ")";
        state = KeptState();
        return false;
    }
    return true;
}

std::string KeptStateText(const KeptState& state) {
    ebank::EBStream message;
    message.SetEncoding("UTF-8");
    message.SetField("serial", std::to_string(state.serial));
    std::vector<ebank::Row> rows;
    for (const auto& [dn, certificate] : state.certificates)
        rows.push_back(MakeRow({{"DN", dn},
                                {"CERTNO", certificate.certNo},
                                {"beginDate", certificate.beginDate},
                                {"endDate", certificate.endDate}}));
    AddList(message, "certificates", rows);
    rows.clear();
    for (const auto& [orgNo, downCode] : state.usedCodes) rows.push_back(MakeRow({{"ORGNO", orgNo}, {"DOWNCODE", downCode}}));
    AddList(message, "usedCodes", rows);
    rows.clear();
    for (const auto& [userName, password] : state.passwords)
        rows.push_back(MakeRow({{"userName", userName},
                                {"password", password.passwordHash},
                                {"changePassword", password.changePassword ? "1" : "0"}}));
    AddList(message, "passwords", rows);
    rows.clear();
    for (const auto& [clientRef, payment] : state.payments)
        rows.push_back(MakeRow({{"clientRef", clientRef},
                                {"action", payment.action},
                                {"fingerprint", payment.fingerprint},
                                {"reply", payment.reply}}));
    AddList(message, "payments", rows);
    rows.clear();
    for (const std::string& batchNo : state.batches) rows.push_back(MakeRow({{"batchNo", batchNo}}));
    AddList(message, "batches", rows);
    return message.ToString();
}

}  // namespace banksim
