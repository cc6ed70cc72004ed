#pragma once
// Small helpers of the core library shared by its start-up, the login and
// logout sequence and the transaction checks.

#include <string>

#include "ebank/ebstream.h"
#include "ebank/list.h"

// The folder of the core library file, ending with "/".
std::string GetModulePath();

// Adds "action" = "QNLOGOUT" and "userName" to the request, replacing fields
// of those names.
void FillLogoutRequest(ebank::EBStream& request, const std::string& userName);

// Appends one row "macAddress" per host adapter, in adapter order. An adapter
// table that cannot be read adds nothing. Always true.
bool AddMacAddressList(ebank::List& list);

// Releases the calling thread's secure-channel context (after a logout).
// Throws "ET16024" when the channel was never bound.
void UnInitThreadCom();

// Whether the value fits the bank host's length limit. The value is counted
// on its GBK form: a byte up to 0x80 counts 1, a double-byte character 2, and
// each run of double-byte characters 2 more for its shift-out and shift-in
// bytes. The maximum reads as a decimal integer like atol (0 when it is not
// a number). An empty value always fits.
bool CheckHostLength(const std::string& value, const std::string& maximum);
