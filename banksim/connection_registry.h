#pragma once
// The client connections that sent a request, so that a stop can end the
// idle ones at once instead of waiting for their keep-alive to run out.

#include <map>
#include <mutex>

namespace banksim {

class ConnectionRegistry {
public:
    void Seen(int fd, int peerPort);
    // Shuts the reading side of every still-open registered connection: an
    // idle one ends at once, a reply being written still goes out. A
    // descriptor reused by another socket is recognised by its peer port.
    void EndAll();

private:
    std::mutex mutex_;
    std::map<int, int> peerPorts_;
};

}  // namespace banksim
