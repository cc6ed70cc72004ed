/*
 * Keeps the last peer port reported for each descriptor and compares it with the socket's present
 * peer before shutting it down. One lock covers both steps.
 */
#include "banksim/connection_registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace banksim {

namespace {

// Gives -1 for a closed or unconnected descriptor, a value that no real port equals.
int PeerPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

}  // namespace

void ConnectionRegistry::Seen(int fd, int peerPort) {
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    peerPorts_[fd] = peerPort;
}

void ConnectionRegistry::EndAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [fd, port] : peerPorts_) {
        if (PeerPort(fd) == port) shutdown(fd, SHUT_RD);
    }
    peerPorts_.clear();
}

}  // namespace banksim
