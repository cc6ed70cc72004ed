#pragma once
// What the sign-on, password and certificate windows share: the shared
// objects they cannot work without, the start of the bank channel, the
// report of a failure, guarded event handlers and the settings they read.

#include <string>

#include "ebank/exception.h"
#include "server/forms/Qnapplication.h"

class QWidget;
class SafeComIntf;
class TQnCom;

// The program's core client and secure channel; "ED11001" and "ET16024"
// while the start-up has not made them.
TQnCom& QnCom();
SafeComIntf& SafeCom();

// Starts the bank channel with the machine information; on a failure the
// channel is released, the error shown, and the answer is false.
bool StartBankChannel(const std::string& machineInfo);
// Releases the bank channel after a failure; a release that fails as well
// has nothing left to end.
void ReleaseChannel() noexcept;

// The failure's items joined by "\r\n", with the texts of the error component
// (flag 1: each code before its text); the items alone without the component.
std::string ErrorTextOf(const std::string& codes);
std::string ErrorTextOf(const ebank::TException& failure);
// ShowErrorMessage of the failure's text.
void ShowFailure(const ebank::TException& failure, QWidget* owner = nullptr);

// A key of the system configuration "SYSCONFIG_DATA"; "" when the store has
// none or cannot be read.
std::string SysConfigSetting(const std::string& section, const std::string& key);

// An event handler of the window that runs guarded, so that no failure
// crosses into Qt's event dispatch.
template <typename Form>
auto Guarded(Form* form, void (Form::*handler)()) {
    return [form, handler] { RunGuarded([form, handler] { (form->*handler)(); }); };
}
