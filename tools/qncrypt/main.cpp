// qncrypt: encrypts and decrypts files in libCrypt's format, for the staging
// of the configuration files and for operators.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "components/crypt/sealed_file.h"
#include "ebank/main/file_io.h"
#include "tools/qncrypt/command_line.h"

namespace {

using filecrypt::Outcome;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// Returns the exit status, so a caller can report and leave in one statement.
int Fail(const char* code, const std::string& text, const std::string& subject) {
    std::cerr << "qncrypt: " << code << " " << text << ": " << subject << "\n";
    return kFailed;
}

// The reasons a file does not open, each with its own code.
int FailOpening(Outcome outcome, const std::string& input) {
    // Wrong password and damaged content arrive as the same outcome, so they share one code.
    switch (outcome) {
        case Outcome::NotSealed:
            return Fail("ET17104", "not an encrypted configuration file", input);
        case Outcome::UnknownVersion:
            return Fail("ET17105", "encrypted with a format version this tool cannot read", input);
        case Outcome::Rejected:
            return Fail("ET17106", "wrong password, or the file is damaged", input);
        default:
            return Fail("ET17108", "the cipher failed", input);
    }
}

bool ReadInput(const std::string& path, std::string& data) {
    // Only the exact name "-" means a standard stream; a file of that name needs a path such as
    // "./-".
    if (path != "-") return ebank::ReadFileToString(path, data, "rb");
    data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
}

// A file is replaced whole through a temporary file beside it.
bool WriteOutput(const std::string& path, const std::string& data) {
    if (path != "-") return ebank::WriteStringToFile(path, data, "wb");
    std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Flushing here brings a full disk or a closed pipe into the stream state, and so into the
    // exit status.
    std::cout.flush();
    return static_cast<bool>(std::cout);
}

// The first line of the key file, without its line break.
bool ReadPassword(const std::string& keyFile, std::string& password) {
    if (!ebank::ReadFileToString(keyFile, password, "rb")) return false;
    // "secret\r\n" gives "secret", and a file without a line break is taken whole. If the first
    // line is empty the password is empty too, even when later lines hold text, and the call
    // fails.
    password = password.substr(0, password.find_first_of("\r\n"));
    return !password.empty();
}

// The steps run in a fixed order: password, input, cipher, output. The output is opened only after
// the cipher has succeeded, so an earlier failure leaves an existing file as it was. As the input
// is held in memory by then, both paths may name the same file.
int Run(const qncrypt::Command& command) {
    std::string password;
    if (!ReadPassword(command.keyFile, password)) {
        return Fail("ET17102", "no password in the key file", command.keyFile);
    }
    std::string input;
    if (!ReadInput(command.input, input)) return Fail("ET17103", "cannot read the input", command.input);

    std::string output;
    const Outcome outcome = command.mode == qncrypt::Mode::Encrypt ? filecrypt::Seal(password, input, output)
                                                                    : filecrypt::Open(password, input, output);
    if (outcome != Outcome::Ok) {
        // Encrypting has one code for every failure, while decrypting tells the reasons apart.
        return command.mode == qncrypt::Mode::Encrypt ? Fail("ET17108", "the cipher failed", command.input)
                                                      : FailOpening(outcome, command.input);
    }
    if (!WriteOutput(command.output, output)) {
        return Fail("ET17107", "the output was not written whole", command.output);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program name is skipped, so the mode is expected at index 0.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto command = qncrypt::ParseCommandLine(arguments);
    if (!command) {
        std::cerr << "qncrypt: ET17101 bad command line\n" << qncrypt::kUsage;
        return kUsageError;
    }
    // An exception, such as running out of memory, becomes a message and status 1 instead of
    // ending the process abruptly.
    try {
        return Run(*command);
    } catch (const std::exception& failure) {
        return Fail("ET17199", "internal failure", failure.what());
    }
}
