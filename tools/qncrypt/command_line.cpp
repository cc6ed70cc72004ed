/*
 * Turns the words after the program name into one command, or into nullopt for any other form; the
 * first word picks the mode, and the option and the two paths may follow in any order.
 */
#include "tools/qncrypt/command_line.h"

namespace qncrypt {

const char* const kUsage =
    "usage: qncrypt encrypt|decrypt --key-file FILE INPUT OUTPUT\n"
    "  Encrypts or decrypts a configuration file. INPUT and OUTPUT may be \"-\"\n"
    "  for standard input and output; the password is the first line of FILE.\n";

std::optional<Command> ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    Command command;
    if (arguments[0] == "encrypt") {
        command.mode = Mode::Encrypt;
    } else if (arguments[0] == "decrypt") {
        command.mode = Mode::Decrypt;
    } else {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A "--key-file" without a value, or a second one, falls through to the next branch and is
        // refused as an unknown option. A lone "-" is a path.
        if (arguments[i] == "--key-file" && i + 1 < arguments.size() && command.keyFile.empty()) {
            command.keyFile = arguments[++i];
        } else if (arguments[i].size() > 1 && arguments[i][0] == '-') {
            return std::nullopt;  // an option this tool does not know
        } else {
            paths.push_back(arguments[i]);
        }
    }
    if (command.keyFile.empty() || paths.size() != 2) return std::nullopt;
    command.input = paths[0];
    command.output = paths[1];
    return command;
}

}  // namespace qncrypt
