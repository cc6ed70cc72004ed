#pragma once
// The four parts of this computer's identification that the password control
// reports (its properties 204 to 207). The sign-on and certificate windows
// join them into the machine information, from which the key of the stored
// private key is derived, so each part must stay the same between runs.

#include <QString>

namespace controls {

// The IPv4 address of the first network adapter (ifindex order, loopback
// left out); "" without one.
QString MachineIpAddress();
// The hardware address of that adapter, "00-0C-29-..."; "" without one.
QString MachineHardwareAddress();
// The installation's machine id (/etc/machine-id); "" when there is none.
QString MachineUniqueId();
// The host name.
QString MachineHostName();

}  // namespace controls
