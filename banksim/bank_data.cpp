/*
 * LoadBankData turns the bank's data folder into one BankData by running a reader for each file,
 * or folder of files, in a fixed order. A reader parses its document, checks the values and throws
 * a DataError at the first problem; LoadBankData catches it, empties the data again and returns
 * false with the message. Customers come before certificates, because a certificate must name a
 * loaded customer. The date functions work on "yyyymmdd" text with local calendar days, and
 * certificate dates pass through ResolveDate during the load.
 */
#include "banksim/bank_data.h"

#include <chrono>
#include <charconv>
#include <ctime>
#include <set>

#include "banksim/file_util.h"
#include "banksim/password_hash.h"
#include "ebank/exception.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"

namespace banksim {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Reading stops at the first problem; the message names the file and row.
class DataError {
public:
    // Derived from nothing, so a DataError thrown inside a reader's try block passes the catch for
    // ebank::TException there and reaches LoadBankData with its own message.
    explicit DataError(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

std::string ReadDataFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text, kMaxDataFileBytes))
        throw DataError(path + ": cannot be read or larger than " + std::to_string(kMaxDataFileBytes) + " bytes");
    return text;
}

const ebank::IniplusSection* FindSection(const ebank::Iniplus& document, const std::string& name) {
    for (auto it = document.SectionsBegin(); it != document.SectionsEnd(); ++it) {
        if (it->first == name) return &it->second;
    }
    return nullptr;
}

// The rows of one section of an Iniplus file, each checked for its fields.
std::vector<ebank::Row> ReadRows(const std::string& path, const std::string& sectionName,
                                 const std::vector<std::string>& fields) {
    std::vector<ebank::Row> rows;
    try {
        ebank::Iniplus document(ReadDataFile(path));
        const ebank::IniplusSection* section = FindSection(document, sectionName);
        if (section == nullptr) throw DataError(path + ": no section \"" + sectionName + "\"");
        for (std::size_t i = 0; i < section->GetRowCount(); ++i) {
            const ebank::Row& row = section->GetRowRefConst(i);
            // Only the presence of a field is checked, so an empty value passes and a reader that
            // needs one tests it itself. Value can then ask for the listed fields without a check
            // of its own.
            for (const std::string& field : fields) {
                if (!row.HasField(field))
                    throw DataError(path + ": row " + std::to_string(i + 1) + " has no field \"" + field + "\"");
            }
            // A copy, since document and its rows are gone once the try block ends.
            rows.push_back(row);
        }
    } catch (const ebank::TException& failure) {
        throw DataError(path + ": not a readable document (" + failure.Message(" ", false) + ")");
    }
    return rows;
}

std::string Value(const ebank::Row& row, const std::string& name) { return row.GetField(name).GetValue(); }

// Exactly "1" means yes; "0", an empty value or "true" all mean no and raise no error.
bool Flag(const ebank::Row& row, const std::string& name) { return Value(row, name) == "1"; }

// An empty setting takes the fallback, which ReadSettings passes as the default already in the
// field. Otherwise the whole text must be a number: "30" gives 30, while "30d" leaves end before
// the d, " 30" fails at the space, and a value too large for int sets error. With a minimum of 1,
// "0" is refused too.
int IntegerSetting(const ebank::Ini& ini, const std::string& path, const std::string& key, int fallback, int minimum) {
    const std::string text = ini.GetField("BANK", key).GetValue();
    if (text.empty()) return fallback;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum)
        throw DataError(path + ": BANK/" + key + " is not a number of at least " + std::to_string(minimum));
    return value;
}

void ReadSettings(const std::string& folder, BankData& data) {
    const std::string path = folder + "/bank.xml";
    try {
        ebank::Ini ini(ReadDataFile(path));
        BankSettings& s = data.settings;
        s.maxPasswordFailures = IntegerSetting(ini, path, "MaxPasswordFailures", s.maxPasswordFailures, 1);
        s.sessionSeconds = IntegerSetting(ini, path, "SessionSeconds", s.sessionSeconds, 1);
        s.keyExchangeSeconds = IntegerSetting(ini, path, "KeyExchangeSeconds", s.keyExchangeSeconds, 1);
        s.reloginSeconds = IntegerSetting(ini, path, "ReloginSeconds", s.reloginSeconds, 1);
        s.certWarnDays = IntegerSetting(ini, path, "CertWarnDays", s.certWarnDays, 0);
        s.certGraceDays = IntegerSetting(ini, path, "CertGraceDays", s.certGraceDays, 0);
        s.certValidDays = IntegerSetting(ini, path, "CertValidDays", s.certValidDays, 1);
        s.minPasswordLength = IntegerSetting(ini, path, "MinPasswordLength", s.minPasswordLength, 1);
        s.maxPasswordLength = IntegerSetting(ini, path, "MaxPasswordLength", s.maxPasswordLength, s.minPasswordLength);
        const ebank::Row files = ini.GetSection("PARAMFILES");
        for (auto it = files.FieldsBegin(); it != files.FieldsEnd(); ++it) {
            const std::string& name = it->first;
            // Names are looked up inside the params folder; a slash or ".." could lead out of it,
            // and "." is the folder itself.
            if (name.find('/') != std::string::npos || name == "." || name == "..")
                throw DataError(path + ": PARAMFILES/" + name + " is not a plain file name");
            data.parameterFiles.push_back(ParameterFile{name, it->second.GetValue()});
        }
    } catch (const ebank::TException& failure) {
        throw DataError(path + ": not a readable document (" + failure.Message(" ", false) + ")");
    }
}

void ReadUsers(const std::string& folder, BankData& data) {
    const std::string path = folder + "/users.xml";
    for (const ebank::Row& row : ReadRows(path, "USERS", {"userName", "cstNo", "password", "locked", "needSign",
                                                          "changePassword"})) {
        UserRecord user;
        user.userName = Value(row, "userName");
        user.cstNo = Value(row, "cstNo");
        user.passwordHash = Value(row, "password");
        user.locked = Flag(row, "locked");
        user.needSign = Flag(row, "needSign");
        user.changePassword = Flag(row, "changePassword");
        if (user.userName.empty()) throw DataError(path + ": a user without a userName");
        if (!IsPasswordHash(user.passwordHash))
            throw DataError(path + ": the password of \"" + user.userName + "\" is not a salted hash");
        // emplace leaves an existing entry alone and returns false in second, so a repeated name
        // stops the load instead of dropping a row unnoticed.
        if (!data.users.emplace(user.userName, user).second)
            throw DataError(path + ": user \"" + user.userName + "\" twice");
    }
}

void ReadCustomers(const std::string& folder, BankData& data) {
    const std::string path = folder + "/customers.xml";
    for (const ebank::Row& row : ReadRows(path, "CUSTOMERS", {"CustNo", "CustName", "GroupFlag"})) {
        CustomerRecord customer{Value(row, "CustNo"), Value(row, "CustName"), Value(row, "GroupFlag")};
        if (customer.groupFlag != "0" && customer.groupFlag != "1")
            throw DataError(path + ": GroupFlag of \"" + customer.custNo + "\" is neither 0 nor 1");
        if (!data.customers.emplace(customer.custNo, customer).second)
            throw DataError(path + ": customer \"" + customer.custNo + "\" twice");
    }
}

void ReadCertificates(const std::string& folder, BankData& data) {
    const std::string path = folder + "/certificates.xml";
    for (const ebank::Row& row : ReadRows(path, "CERTIFICATES", {"CERTNO", "CERTTYPE", "DN", "cstNo", "userName",
                                                                 "beginDate", "endDate"})) {
        CertificateRecord certificate;
        certificate.certNo = Value(row, "CERTNO");
        certificate.certType = Value(row, "CERTTYPE");
        certificate.dn = Value(row, "DN");
        certificate.cstNo = Value(row, "cstNo");
        certificate.userName = Value(row, "userName");
        // Relative dates are settled here, once: "+30" becomes the date 30 days after the day of
        // loading and does not move on while the program runs.
        if (!ResolveDate(Value(row, "beginDate"), certificate.beginDate) ||
            !ResolveDate(Value(row, "endDate"), certificate.endDate))
            throw DataError(path + ": certificate \"" + certificate.certNo + "\" has a date that is not yyyymmdd or +N/-N");
        if (data.customers.count(certificate.cstNo) == 0)
            throw DataError(path + ": certificate \"" + certificate.certNo + "\" names an unknown customer");
        data.certificates.push_back(certificate);
    }
}

void ReadDownloadCodes(const std::string& folder, BankData& data) {
    const std::string path = folder + "/downloadcodes.xml";
    for (const ebank::Row& row : ReadRows(path, "DOWNLOADCODES", {"ORGNO", "DOWNCODE", "DN"})) {
        DownloadCodeRecord code{Value(row, "ORGNO"), Value(row, "DOWNCODE"), Value(row, "DN"), false};
        if (code.orgNo.empty() || code.downCode.empty() || code.dn.empty())
            throw DataError(path + ": a download code row with an empty field");
        data.downloadCodes.push_back(code);
    }
}

// Splits at commas, skips empty pieces and trims nothing. For "a,,b" the pieces start at 0, 2 and
// 3: "a", an empty one left out, and "b"; start is then 5, past the size of 4, and the loop ends.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// A transaction file is the reply message; its root's attributes say what
// the request must carry, a field's attributes what the reply takes from it.
TransactionRecord ReadTransaction(const std::string& path, const std::string& action) {
    TransactionRecord transaction;
    transaction.action = action;
    try {
        ebank::EBStream file(ReadDataFile(path));
        ebank::MapString control = file.GetAttributes();
        transaction.requiredFields = SplitNames(control["required"]);
        transaction.requiredLists = SplitNames(control["requiredLists"]);
        // Only session="0" lifts the need for a session; any other value keeps it.
        transaction.needsSession = control["session"] != "0";
        transaction.reply = file;
        // Naming Element:: runs the base class's Clear and not a version of EBStream, as the
        // fields copied just before must stay.
        transaction.reply.Element::Clear();  // the control attributes stay out of the reply
        // The loop walks file while it changes transaction.reply, so its iteration is not
        // disturbed. A field X with from="Y" is noted as echo["X"] = "Y", and one with
        // generate="serial" joins serialFields; a field may have both.
        for (auto& [name, field] : file.GetFields()) {
            ebank::MapString attributes = field.GetAttributes();
            if (!attributes["from"].empty()) transaction.echo[name] = attributes["from"];
            if (attributes["generate"] == "serial") transaction.serialFields.push_back(name);
            // Set again with name and value alone, so that "from" and "generate" do not go out
            // with the reply.
            transaction.reply.AddField(ebank::Field(name, field.GetValue()));
        }
    } catch (const ebank::TException& failure) {
        throw DataError(path + ": not a readable message (" + failure.Message(" ", false) + ")");
    }
    return transaction;
}

void ReadTransactions(const std::string& folder, BankData& data) {
    const std::string transactionFolder = folder + "/transactions";
    for (const std::string& name : FilesEndingIn(transactionFolder, ".xml")) {
        const std::string action = name.substr(0, name.size() - 4);
        if (IsBuiltInAction(action))
            throw DataError(transactionFolder + "/" + name + ": " + action + " is answered by banksim itself");
        data.transactions.emplace(action, ReadTransaction(transactionFolder + "/" + name, action));
    }
}

// The local calendar day, held as a plain count of days, so adding days carries over month ends
// and leap years. tm_year counts from 1900 and tm_mon from 0: 125 and 0 stand for January 2025.
sys_days Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return sys_days(year_month_day(std::chrono::year(local.tm_year + 1900),
                                   std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                   std::chrono::day(static_cast<unsigned>(local.tm_mday))));
}

std::string Format(sys_days date) {
    const year_month_day parts(date);
    char text[16];
    std::snprintf(text, sizeof(text), "%04d%02u%02u", static_cast<int>(parts.year()),
                  static_cast<unsigned>(parts.month()), static_cast<unsigned>(parts.day()));
    return text;
}

// Takes exactly eight characters: year at 0, month at 4, day at 6. The helper number demands that
// from_chars use up its whole piece, so "2024a101" fails at the month, and ok() turns down days
// that do not exist, such as "20230229". date is written only on success.
bool ParseDate(const std::string& text, sys_days& date) {
    if (text.size() != 8) return false;
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    auto number = [&](std::size_t at, std::size_t length, auto& out) {
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, out);
        return error == std::errc() && end == text.data() + at + length;
    };
    if (!number(0, 4, y) || !number(4, 2, m) || !number(6, 2, d)) return false;
    const year_month_day parts{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    if (!parts.ok()) return false;
    date = sys_days(parts);
    return true;
}

}  // namespace

bool ResolveDate(const std::string& text, std::string& date) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        int offset = 0;
        const char* begin = text.data() + 1;
        // from_chars knows no plus sign, so reading starts behind the sign, which is applied
        // afterwards: "-30" reads 30 and goes back 30 days. A sign alone or trailing characters
        // fail, and date then keeps its old value.
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), offset);
        if (error != std::errc() || end != text.data() + text.size() || begin == end) return false;
        date = Format(Today() + days(text[0] == '-' ? -offset : offset));
        return true;
    }
    sys_days parsed;
    if (!ParseDate(text, parsed)) return false;
    date = text;
    return true;
}

std::string TodayDate() { return Format(Today()); }

// Positive when to is the later day, negative when it is the earlier: "20240228" to "20240301"
// gives 2, the leap day included. The result is 0 for equal dates and also when either text is not
// a date.
int DaysBetween(const std::string& from, const std::string& to) {
    sys_days a;
    sys_days b;
    if (!ParseDate(from, a) || !ParseDate(to, b)) return 0;
    return static_cast<int>((b - a).count());
}

bool IsBuiltInAction(const std::string& action) {
    static const std::set<std::string> kBuiltIn = {"QNUSRLGN", "QNLOGOUT", "QNLOGSTA", "QNCHGPWD",
                                                   "QNCSTLST", "SYGETKEY", "ESCERMNG", "QNSYNFIL",
                                                   "QNQRYPAY"};
    return kBuiltIn.count(action) > 0;
}

// Neither code is in the built-in set, so a transaction file may supply the reply of a payment.
bool IsPaymentAction(const std::string& action) { return action == "QNPAYMNT" || action == "QNBATPAY"; }

bool LoadBankData(const std::string& folder, BankData& data, std::string& error) {
    // Starts from the defaults, which also clears kept and stateFile; a caller that wants them set
    // must do so after the load.
    data = BankData();
    try {
        ReadSettings(folder, data);
        ReadUsers(folder, data);
        ReadCustomers(folder, data);
        ReadCertificates(folder, data);
        ReadDownloadCodes(folder, data);
        ReadTransactions(folder, data);
        data.parameterFolder = folder + "/params";
        return true;
    } catch (const DataError& failure) {
        error = failure.Message();
        // Drops what the earlier readers had filled in, so a failed load leaves no half-read bank
        // behind.
        data = BankData();
        return false;
    }
}

}  // namespace banksim
