#pragma once
// The four parts of this computer's identification that the password control
// reports (its properties 204 to 207). The sign-on and certificate windows
// join them into the machine information, from which the key of the stored
// private key is derived, so each part must stay the same between runs: none
// comes from the network's configuration (addresses, which adapters are up
// or present in a namespace), and none depends on who runs the program.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace controls {

struct MachineIdentity {
    // The firmware's name of the machine: DMI "sys_vendor product_name", else
    // the device tree's "model"; "" without either. Readable by every user,
    // unlike the DMI serials and UUID, which only root can read.
    std::string hardwareModel;
    // The permanent hardware address of the first physical adapter by name
    // ("00-0C-29-..."); "" without one.
    std::string hardwareAddress;
    // The installation's machine id; "" when there is none.
    std::string machineId;
    std::string hostName;
};

// Where the reader looks: the root of the file system ("/" on the running
// system) and how it asks for an adapter's permanent hardware address (empty
// when it cannot; the adapter's current address is taken then).
struct MachineIdentitySource {
    std::string root = "/";
    std::function<std::vector<std::uint8_t>(const std::string& adapter)> permanentAddress;
};

MachineIdentity ReadMachineIdentity(const MachineIdentitySource& source);
// The running system: "/" and the kernel's permanent-address query.
MachineIdentitySource SystemMachineIdentity();

// The properties, read from the running system.
QString MachineHardwareModel();     // 204
QString MachineHardwareAddress();   // 205
QString MachineUniqueId();          // 206
QString MachineHostName();          // 207

}  // namespace controls
