#pragma once
// The command line of qncrypt:
//   qncrypt encrypt --key-file FILE INPUT OUTPUT
//   qncrypt decrypt --key-file FILE INPUT OUTPUT
// INPUT and OUTPUT may be "-" for standard input and output. The password is
// the first line of the key file (SysData/qn.key of an installation); it is
// never taken from the command line, where other users could read it.

#include <optional>
#include <string>
#include <vector>

namespace qncrypt {

enum class Mode { Encrypt, Decrypt };

struct Command {
    Mode mode = Mode::Encrypt;
    std::string keyFile;
    std::string input;
    std::string output;
};

// The command, or nullopt when the arguments are not a command line of qncrypt.
std::optional<Command> ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace qncrypt
