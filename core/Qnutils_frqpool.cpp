/*
 * Owns the call-frequency states and reloads three classes from configuration, restarting each
 * cycle at the current time.
 */
#include "core/Qnutils.h"

#include <mutex>

#include "core/Qntrans.h"
#include "platform/static_order.h"

TFrqPool gFrqPool QN_BEFORE_MODULE_ENTRY;
ebank::TLocker gLoginLocker;

bool LoadFrqPool(const ebank::Ini& frq) {
    for (const char* name : {"PAYMENT", "QUERY", "ASTRICT"}) {
        // Locked per class, not for the whole loop: each entry changes as a unit, but other
        // threads may run between two classes.
        std::lock_guard<ebank::TLocker> hold(gFrqPoolLocker);
        FRQ_INFORMATION& entry = gFrqPool[name];
        entry.count = 0;
        entry.cycle = ReadDecimal(frq.GetField(name, "cycle").GetValue());
        entry.max = ReadDecimal(frq.GetField(name, "max").GetValue());
        entry.interval = ReadDecimal(frq.GetField(name, "interval").GetValue());
        entry.beginTime = CurrentDateTime();
        entry.lastTime = entry.beginTime;
    }
    return true;
}
