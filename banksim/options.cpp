/*
 * Turns the command line into an Options value and supplies the usage text. ParseOptions looks
 * each argument up in two tables, one of plain flags and one of options with a value, whose
 * setters write straight into the caller's Options. Numbers and NAME=VALUE pairs go through two
 * small parsers that refuse anything not wholly well formed. Once the arguments are read, the
 * rules that span several options are checked and the state file gets its default.
 */
#include "banksim/options.h"

#include <charconv>
#include <climits>
#include <functional>
#include <map>

namespace banksim {

namespace {

// Accepts the text only if from_chars consumes all of it and the result lies within both bounds,
// which are inclusive. For --port, "80x" fails because parsing stops before the x, and "70000"
// fails the 65535 bound. On failure `value` keeps what it had.
template <typename Number>
bool ParseNumber(const std::string& text, Number minimum, Number maximum, Number& value) {
    Number parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < minimum || parsed > maximum) return false;
    value = parsed;
    return true;
}

// Cuts at the first '=', so the value may contain more of them: "pay=a=b" gives "pay" and "a=b".
// Both sides must be non-empty; "=x" and "x=" are refused.
bool SplitPair(const std::string& text, std::string& key, std::string& value) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    key = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

}  // namespace

// Returns false with `error` set at the first bad argument. Options read before it have already
// been stored by then, so `options` is to be used only after true.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    using Setter = std::function<bool(const std::string&)>;
    // The setters hold references into `options`, so they are valid only during this call.
    // ParseNumber deduces one type from both bounds and the target, which is why the size_t fields
    // need size_t bounds in the table.
    auto number = [](auto& target, auto minimum, auto maximum) {
        return Setter([&target, minimum, maximum](const std::string& text) {
            return ParseNumber(text, decltype(minimum)(minimum), decltype(maximum)(maximum), target);
        });
    };
    auto text = [](std::string& target) {
        return Setter([&target](const std::string& value) {
            target = value;
            return true;
        });
    };
    // When an option is repeated, the last value wins, except for the four fault switches at the
    // end, which append to their lists and so can name several actions.
    const std::map<std::string, Setter> withValue = {
        {"--data", text(options.dataFolder)},
        {"--identity", text(options.identityFolder)},
        {"--port", number(options.port, 0, 65535)},
        {"--admin-port", number(options.adminPort, 0, 65535)},
        {"--ready-file", text(options.readyFile)},
        {"--log", text(options.logFile)},
        {"--state", text(options.stateFile)},
        {"--threads", number(options.threads, 1, 4096)},
        {"--keep-alive-max", number(options.keepAliveMaxCount, std::size_t{1}, std::size_t{SIZE_MAX})},
        {"--keep-alive-timeout", number(options.keepAliveTimeoutSeconds, 1, 86400)},
        {"--max-body", number(options.maxBodyBytes, std::size_t{1}, std::size_t{SIZE_MAX})},
        {"--backlog", number(options.backlog, 1, 65535)},
        {"--delay-ms", number(options.delayMs, 0, 3600000)},
        {"--force-status",
         [&options](const std::string& value) {
             std::string action, status;
             if (!SplitPair(value, action, status)) return false;
             options.forceStatus.emplace_back(action, status);
             return true;
         }},
        {"--force-http",
         [&options](const std::string& value) {
             std::string action, code;
             int status = 0;
             // The code must be a number from 100 to 599: "pay=503" is stored as ("pay", 503),
             // while "pay=abc" and "pay=700" are refused.
             if (!SplitPair(value, action, code) || !ParseNumber(code, 100, 599, status)) return false;
             options.forceHttp.emplace_back(action, status);
             return true;
         }},
        {"--garbage",
         [&options](const std::string& value) {
             options.garbage.push_back(value);
             return true;
         }},
        {"--drop",
         [&options](const std::string& value) {
             options.drop.push_back(value);
             return true;
         }},
    };
    const std::map<std::string, bool*> flags = {
        {"--expire-sessions", &options.expireSessions},
        {"--refuse-tls", &options.refuseTls},
        {"--hash-password", &options.hashPassword},
        {"--help", &options.help},
    };

    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value;
        bool hasValue = false;
        // Both "--port=0" and "--port 0" are accepted. Only the first '=' splits, so
        // "--force-status=pay=ERR" leaves "pay=ERR" for the setter. The value has to be copied out
        // before the argument is shortened.
        if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            hasValue = true;
        }
        // A flag written with a value, such as "--help=1", does not match here and ends as an
        // unknown option below.
        if (auto flag = flags.find(argument); flag != flags.end() && !hasValue) {
            *flag->second = true;
            continue;
        }
        auto setter = withValue.find(argument);
        if (setter == withValue.end()) {
            error = "unknown option " + argument;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with "--"; the increment keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        if (!setter->second(value)) {
            error = "bad value for " + argument + ": " + value;
            return false;
        }
    }
    // These two modes need no folders, so the checks below would only get in their way.
    if (options.help || options.hashPassword) return true;
    if (options.dataFolder.empty() || options.identityFolder.empty()) {
        error = "--data and --identity are required";
        return false;
    }
    // Built only after the data folder is known to be non-empty.
    if (options.stateFile.empty()) options.stateFile = options.dataFolder + "/state.xml";
    if (options.adminPort >= 0 && options.readyFile.empty()) {
        error = "--admin-port needs --ready-file, which receives the admin token";
        return false;
    }
    return true;
}

// The defaults in parentheses are typed by hand and have to be changed together with the initial
// values in Options.
std::string UsageText() {
    return "usage: banksim --data DIR --identity DIR [options]\n"
           "       banksim --hash-password < password\n"
           "  --port N                 HTTPS port on 127.0.0.1 (8443; 0: any free port)\n"
           "  --admin-port N           admin endpoint on 127.0.0.1 (0: any free port)\n"
           "  --ready-file FILE        written once listening: port, admin_port, admin_token, pid\n"
           "  --log FILE               request log (default: stderr)\n"
           "  --state FILE             what is kept across restarts (default: DIR/state.xml of --data)\n"
           "  --threads N              connection threads (256)\n"
           "  --keep-alive-max N       requests per connection (100000)\n"
           "  --keep-alive-timeout S   idle seconds before a connection ends (60)\n"
           "  --max-body BYTES         largest request body (16 MiB)\n"
           "  --backlog N              listen backlog (1024)\n"
           "fault switches:\n"
           "  --expire-sessions        every session expires as soon as it is made\n"
           "  --delay-ms N             delay every reply by N ms\n"
           "  --force-status A=STATUS  answer action A (or *) with that status\n"
           "  --force-http A=CODE      answer action A (or *) with that HTTP status\n"
           "  --garbage A              answer action A (or *) with bytes that are not a message\n"
           "  --drop A                 close the connection of action A (or *) without a reply\n"
           "  --refuse-tls             refuse every TLS handshake\n";
}

}  // namespace banksim
