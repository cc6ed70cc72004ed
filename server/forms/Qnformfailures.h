#pragma once
// How the windows report a failure: the error dialog with the texts of its
// codes, and the shared objects the windows cannot work without.

#include <string>

#include "ebank/exception.h"

class QWidget;
class SafeComIntf;
class TQnCom;

// The failure's items joined by "\r\n", with the texts of the error component
// (flag 1: each code before its text); the items alone without the component.
std::string ErrorTextOf(const std::string& codes);
std::string ErrorTextOf(const ebank::TException& failure);

// ShowErrorMessage of the failure's text.
void ShowFailure(const ebank::TException& failure, QWidget* owner = nullptr);

// The program's core client and secure channel; "ED11001" and "ET16024"
// while the start-up has not made them.
TQnCom& QnCom();
SafeComIntf& SafeCom();
// Releases the bank channel after a failure; a release that fails as well
// has nothing left to end.
void ReleaseChannel() noexcept;

namespace ebank {
class EBStream;
}

// A bank reply whose "status" is given and not "AAAAAAA" is a refusal:
// raised with that status as its code.
void RaiseBankRefusal(const ebank::EBStream& reply);
