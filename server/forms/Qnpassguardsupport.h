#pragma once
// What the sign-on, password and certificate windows do with their password
// controls: the common settings, the machine information, and the random
// exchange with the bank.

#include <QString>

#include <string>

class TPassGuard;

// Maximum length 12, white background, framed look: the settings every
// window gives its controls before its own pattern.
void ConfigurePassGuardBase(TPassGuard& control);

// The control's properties 205, 204, 206 and 207 joined by "|".
std::string GetMachineInfo(const TPassGuard& control);

// The bank's key for the password control in that crypto mode: the
// installation's SysData/BankSM2.pub (mode 0) or SysData/BankRSA.crt (mode 1);
// "ED10601 <path>" when the file cannot be read.
QString BankKeyOfMode(int mode);

// The exchange of the control's randoms with the bank, for every control of
// its window: the secure channel's crypto mode and the bank's key of that
// mode (none for another mode) into the control, its client random out in
// "SYGETKEY", the bank's random back into the control. A refusal of the bank
// is raised with its status.
void ExchangePassGuardRandom(TPassGuard& control);
