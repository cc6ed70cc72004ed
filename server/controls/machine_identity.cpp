#include "server/controls/machine_identity.h"

#include <QSysInfo>

#include <vector>

#include "platform/network_adapters.h"

namespace controls {

namespace {

// The adapter the identification is taken from: the first one the host lists.
bool FirstAdapter(platform::NetworkAdapter& adapter) {
    std::vector<platform::NetworkAdapter> adapters;
    if (!platform::ReadNetworkAdapters(adapters) || adapters.empty()) return false;
    adapter = adapters.front();
    return true;
}

}  // namespace

QString MachineIpAddress() {
    platform::NetworkAdapter adapter;
    return FirstAdapter(adapter) ? QString::fromStdString(adapter.ipAddress) : QString();
}

QString MachineHardwareAddress() {
    platform::NetworkAdapter adapter;
    return FirstAdapter(adapter) ? QString::fromStdString(platform::FormatHardwareAddress(adapter.hardwareAddress))
                                 : QString();
}

QString MachineUniqueId() { return QString::fromLatin1(QSysInfo::machineUniqueId()); }

QString MachineHostName() { return QSysInfo::machineHostName(); }

}  // namespace controls
