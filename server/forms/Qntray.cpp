/*
 * Answers from one replaceable function kept for the whole process, and asks Qt while that
 * function is empty.
 */
#include "server/forms/Qntray.h"

#include <QSystemTrayIcon>

#include <utility>

namespace {

// The static is built on first use, so the order of static initialisation between files does not
// matter.
std::function<bool()>& ReplacedCheck() {
    static std::function<bool()> check;
    return check;
}

}  // namespace

bool TrayAvailable() {
    const std::function<bool()>& check = ReplacedCheck();
    return check ? check() : QSystemTrayIcon::isSystemTrayAvailable();
}

void SetTrayAvailabilityCheck(std::function<bool()> check) { ReplacedCheck() = std::move(check); }
