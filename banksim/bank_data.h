#pragma once
// What banksim knows of its bank, read once from its data folder:
//   bank.xml               Ini: section "BANK" (settings), section "PARAMFILES"
//                          (parameter file name -> version)
//   users.xml              Iniplus section "USERS"
//   customers.xml          Iniplus section "CUSTOMERS"
//   certificates.xml       Iniplus section "CERTIFICATES"
//   downloadcodes.xml      Iniplus section "DOWNLOADCODES"
//   transactions/<ACTION>.xml   the canned reply of a company transaction
//   params/<file name>     the parameter files, read at each request
// banksim/README.md describes every field.

#include <map>
#include <string>
#include <vector>

#include "banksim/kept_state.h"
#include "ebank/ebstream.h"

namespace banksim {

struct BankSettings {
    int maxPasswordFailures = 5;
    int sessionSeconds = 1800;
    int keyExchangeSeconds = 600;
    int reloginSeconds = 43200;
    int certWarnDays = 30;    // an end date closer than this: "CERTINPERIOD", renewal due
    int certGraceDays = 90;   // expired up to this long: "CERTPASSED"; longer: "CERTPERIOD", login refused
    int certValidDays = 365;  // lifetime of an issued cloud certificate
    int minPasswordLength = 6;
    int maxPasswordLength = 12;
};

struct UserRecord {
    std::string userName;
    std::string cstNo;
    std::string passwordHash;
    bool locked = false;
    bool needSign = false;
    bool changePassword = false;
};

struct CustomerRecord {
    std::string custNo;
    std::string custName;
    std::string groupFlag;  // "0" single, "1" group
};

struct CertificateRecord {
    std::string certNo;
    std::string certType;
    std::string dn;
    std::string cstNo;
    std::string userName;
    std::string beginDate;  // yyyymmdd
    std::string endDate;    // yyyymmdd
};

struct DownloadCodeRecord {
    std::string orgNo;
    std::string downCode;
    std::string dn;
    bool used = false;
};

struct TransactionRecord {
    std::string action;
    ebank::EBStream reply;                    // fields and lists, control attributes removed
    std::map<std::string, std::string> echo;  // reply field -> request field it copies
    std::vector<std::string> serialFields;    // reply fields given a running number
    std::vector<std::string> requiredFields;
    std::vector<std::string> requiredLists;
    bool needsSession = true;
};

struct ParameterFile {
    std::string fileName;
    std::string version;
};

struct BankData {
    BankSettings settings;
    std::map<std::string, UserRecord> users;
    std::map<std::string, CustomerRecord> customers;
    std::vector<CertificateRecord> certificates;
    std::vector<DownloadCodeRecord> downloadCodes;
    std::map<std::string, TransactionRecord> transactions;
    std::vector<ParameterFile> parameterFiles;
    std::string parameterFolder;
    // What earlier runs changed, and where changes are kept ("": nowhere).
    KeptState kept;
    std::string stateFile;
};

// False, with a reason naming the file, when something cannot be read.
bool LoadBankData(const std::string& folder, BankData& data, std::string& error);

// "yyyymmdd" as it stands, or "+N" / "-N" days from today (local date).
bool ResolveDate(const std::string& text, std::string& date);
std::string TodayDate();
// Days from a to b, both yyyymmdd.
int DaysBetween(const std::string& from, const std::string& to);

// The actions banksim answers itself; a transaction file may not claim them.
bool IsBuiltInAction(const std::string& action);
// The payments: "clientRef" repeats answer the first reply, amounts are checked.
bool IsPaymentAction(const std::string& action);

}  // namespace banksim
