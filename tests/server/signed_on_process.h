#pragma once
// QnServer as a process with an operator at its windows
// (tests/server/fixture/signed_on_program.cpp), in an installation tree of
// its own and against a banksim: for the tests that run the program whole and
// for the benchmark of the program's road.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "tests/e2e/staged_tree.h"

namespace signed_on {

using Report = std::map<std::string, std::string>;

// Generous limits for "does not hang"; nothing here measures speed.
inline constexpr auto kWaitLimit = std::chrono::seconds(120);

// A loopback port kept for the program's listener while it lives: a socket
// bound to it with SO_REUSEADDR, never listening, so that the kernel hands
// the port to no other socket (another test's bank, an outgoing connection)
// while the program's own listener, which also sets SO_REUSEADDR, can still
// bind and listen on it. A port given back between choosing and binding
// could be taken, and the program would then stop at its busy-port warning.
class ReservedLoopbackPort {
public:
    ReservedLoopbackPort();
    ~ReservedLoopbackPort();
    ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
    ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;

    // 0 when no port could be had.
    int Port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

// Points the tree at the bank and gives its listener that port.
void PrepareTree(e2e::StagedTree& tree, const banksim::harness::BanksimProcess& bank, int listenerPort);

// The program with its operator, copied into the tree's Bin folder as its
// QnServer, so that it finds the tree as the program does; offscreen. Killed
// at the end when it still runs.
class RunningProgram {
public:
    // `extraArguments` go to the program after the operator's own.
    explicit RunningProgram(const e2e::StagedTree& tree, const std::vector<std::string>& extraArguments = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Running();
    Report Read() const;
    // Until the report shows what the condition wants; false when the program
    // ended first or the limit passed.
    bool WaitFor(const std::function<bool(const Report&)>& condition);
    // Until the operator signed on and the window went to the tray, or was
    // minimised where the desktop has none (offscreen), with the session kept
    // alive.
    bool WaitForSignedOn();
    void Signal(int number) const;
    // Asks the program's operator for one keep-alive query now.
    void AskForKeepAlive() const;
    // The exit status as waitpid gives it; -1 when it did not end in time.
    int WaitForExit();
    pid_t Pid() const { return pid_; }
    std::string Output() const;

private:
    std::string report_;
    std::string output_;
    pid_t pid_ = -1;
    int status_ = 0;
};

std::string Describe(const Report& report);

}  // namespace signed_on
