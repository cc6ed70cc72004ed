#pragma once
// banksim's command line; banksim/README.md describes each option.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace banksim {

struct Options {
    std::string dataFolder;
    std::string identityFolder;
    int port = 8443;        // 0: any free port
    int adminPort = -1;     // -1: no admin endpoint; 0: any free port
    std::string readyFile;  // written once both listeners are bound
    std::string logFile;    // "": stderr
    std::string stateFile;  // what banksim keeps across restarts; "": <data>/state.xml

    int threads = 256;
    std::size_t keepAliveMaxCount = 100000;
    int keepAliveTimeoutSeconds = 60;
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    int backlog = 1024;

    // Fault switches at start.
    bool expireSessions = false;
    int delayMs = 0;
    std::vector<std::pair<std::string, std::string>> forceStatus;
    std::vector<std::pair<std::string, int>> forceHttp;
    std::vector<std::string> garbage;
    std::vector<std::string> drop;
    bool refuseTls = false;

    bool hashPassword = false;  // read a password on stdin, print its stored form
    bool help = false;
};

bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
std::string UsageText();

}  // namespace banksim
