/*
 * Prepares password controls for the windows that own them and ties them to the bank's secure
 * channel. ConfigurePassGuardBase gives the common look and length, while ExchangePassGuardRandom
 * sets the crypto mode and key, sends the control's client random and stores the bank's. The
 * exchange is per control, so a window with several controls calls it for each.
 */
#include "server/forms/Qnpassguardsupport.h"

#include <iterator>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/main/file_io.h"
#include "intf/Safecomintf.h"
#include "server/Qnencrypted_file.h"
#include "server/controls/passguard.h"
#include "server/forms/Qnwindowsupport.h"

namespace {

constexpr int kMaxPasswordLength = 12;
constexpr int kWhite = 16777215;
constexpr int kCustomBorder = 2;
constexpr char kBankKeyUnreadable[] = "ED10601";

}  // namespace

void ConfigurePassGuardBase(TPassGuard& control) {
    control.set_maxlength(QVariant(qint32{kMaxPasswordLength}));
    control.set_BackColor(kWhite);
    control.set_customborderstyle(QVariant(qint32{kCustomBorder}));
}

std::string GetMachineInfo(const TPassGuard& control) {
    const int parts[] = {TPassGuard::kMachineHardwareAddress, TPassGuard::kMachineHardwareModel,
                         TPassGuard::kMachineUniqueId, TPassGuard::kMachineHostName};
    std::string info;
    // A property that is empty still keeps its place, so the positions stay fixed: "a", "", "c",
    // "d" gives "a||c|d".
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        if (i > 0) info += "|";
        info += control.Property(parts[i]).toStdString();
    }
    return info;
}

QString BankKeyOfMode(int mode) {
    // The file name is appended directly, so the folder text has to end with a separator.
    const std::string path = SysDataFolder() + (mode == 1 ? "BankRSA.crt" : "BankSM2.pub");
    std::string key;
    // An empty file is treated like an unreadable one, so no empty key reaches the control.
    if (!ebank::ReadFileToString(path, key, "rb") || key.empty()) {
        throw ebank::TException(std::string(kBankKeyUnreadable) + " " + path);
    }
    return QString::fromStdString(key);
}

void ExchangePassGuardRandom(TPassGuard& control) {
    SafeComIntf& channel = SafeCom();
    const int mode = channel.GetCryptoMode();
    control.set_CryptoMode(QString::number(mode));
    if (mode == 0 || mode == 1) control.set_ServerKey(BankKeyOfMode(mode));
    ebank::EBStream request;
    request.SetField("PASSGUARD_CLIENT_RANDOM", control.output37().toStdString());
    // The reply's status is not looked at: a refusal carries no random.
    const ebank::EBStream reply = channel.SendStream("SYGETKEY", request);
    control.set_ServerRandom(QString::fromStdString(reply.GetValue("PASSGUARD_SERVER_RANDOM")));
}
