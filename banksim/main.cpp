// banksim: the bank simulator. See banksim/README.md.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "banksim/bank_data.h"
#include "banksim/bank_identity.h"
#include "banksim/bank_server.h"
#include "banksim/options.h"
#include "banksim/password_hash.h"
#include "banksim/request_record.h"
#include "platform/whole_file_write.h"

namespace {

// Taking the password from stdin keeps it out of this process's argument list. getline drops the
// line end, so input with or without a final newline hashes the same text. An empty first line or
// no input at all ends with code 2.
int PrintPasswordHash() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "banksim: no password on stdin\n");
        return 2;
    }
    std::printf("%s\n", banksim::HashPassword(password).c_str());
    return 0;
}

// Call it only after Bind has succeeded: with port 0 the real number is not known before. The
// content includes the admin token, hence the private file mode.
bool WriteReadyFile(const std::string& path, const banksim::BankServer& server) {
    const std::string content = "port=" + std::to_string(server.Port()) + "\nadmin_port=" +
                                std::to_string(server.AdminPort()) + "\nadmin_token=" + server.AdminToken() +
                                "\npid=" + std::to_string(getpid()) + "\n";
    return platform::WriteWholeFile(path, content, platform::kPrivateFileMode);
}

}  // namespace

int main(int argc, char** argv) {
    banksim::Options options;
    std::string error;
    if (!banksim::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "banksim: %s\n%s", error.c_str(), banksim::UsageText().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", banksim::UsageText().c_str());
        return 0;
    }
    if (options.hashPassword) return PrintPasswordHash();

    // Signals are taken by one thread only; every other thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must run before the first thread is started. A thread begun earlier would leave SIGTERM and
    // SIGINT unblocked, and their default action would end the process at once instead of waiting
    // for sigtimedwait below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Otherwise a write to a connection the client has already closed could end the whole process;
    // ignored, it fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);

    banksim::RequestLog log;
    if (!options.logFile.empty() && !log.OpenFile(options.logFile)) {
        std::fprintf(stderr, "banksim: cannot open the log %s\n", options.logFile.c_str());
        return 2;
    }
    banksim::BankData data;
    if (!banksim::LoadBankData(options.dataFolder, data, error)) {
        log.Note("cannot read the data: " + error);
        return 2;
    }
    data.stateFile = options.stateFile;
    if (!banksim::ReadKeptState(data.stateFile, data.kept, error)) {
        log.Note("cannot read the kept state: " + error);
        return 2;
    }
    std::unique_ptr<banksim::BankIdentity> identity = banksim::BankIdentity::Load(options.identityFolder, error);
    if (!identity) {
        log.Note(error);
        return 2;
    }

    banksim::BankServer server(options, data, *identity, log);
    if (!server.Bind(error)) {
        log.Note(error);
        return 2;
    }
    if (!options.readyFile.empty() && !WriteReadyFile(options.readyFile, server)) {
        log.Note("cannot write the ready file " + options.readyFile);
        return 2;
    }
    log.Note("listening on 127.0.0.1:" + std::to_string(server.Port()) +
             (server.AdminPort() > 0 ? ", admin on 127.0.0.1:" + std::to_string(server.AdminPort()) : std::string()));

    std::atomic<bool> finished{false};
    std::thread signalWatcher([&] {
        const timespec tick{0, 100 * 1000 * 1000};
        bool stopping = false;
        // One wait lasts at most 100 ms (100 * 1000 * 1000 ns), so the watcher also notices
        // `finished` when Run returns without a signal. After a signal the wait is skipped, and
        // Stop is repeated with 20 ms pauses until Run has returned.
        while (!finished) {
            if (!stopping && sigtimedwait(&stopSignals, nullptr, &tick) > 0) {
                log.Note("stopping");
                stopping = true;
            }
            if (stopping) {
                server.Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    });
    server.Run();
    // Must precede the join, since the watcher leaves its loop on nothing else.
    finished = true;
    signalWatcher.join();
    log.Note("stopped");
    return 0;
}
