#pragma once
// The bank side of the core library: QnInitCom starts the secure channel with
// its init row, the calling thread's channel context and the worker pool;
// QnReleaseCom ends the pool and the calling thread's context.

#include <cstdint>
#include <string>

#include "ebank/ini.h"

// QnInitCom after the start-up check. 1, or 0 with the failure's items, a
// "\r\n" and "ED11103" in errBuf. Never throws.
int StartBankChannel(const char* machineInfo, char* errBuf) noexcept;
// QnReleaseCom. Never throws.
void ReleaseBankChannel() noexcept;

// "MinThreadCount" of "APPLICATION.COMM" as a decimal integer (blanks around
// it allowed); 10 when the text is not one.
std::int32_t ConfiguredWorkerCount(const ebank::Ini& sysConfig);
