#include "platform/host_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace platform {

namespace {

// The os-release format is a shell assignment: the value may be quoted in
// double or single quotes, and inside double quotes a backslash escapes the
// next character.
std::string ShellValue(const std::string& raw) {
    if (raw.empty()) return raw;
    const char quote = raw.front();
    if (quote != '"' && quote != '\'') return raw;
    std::string value;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == quote) break;
        if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
            value += raw[++i];
            continue;
        }
        value += c;
    }
    return value;
}

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string OsReleasePrettyName(const std::string& osReleaseText) {
    static constexpr const char kKey[] = "PRETTY_NAME=";
    std::istringstream lines(osReleaseText);
    std::string line;
    std::string name;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A later assignment wins, as it would in a shell.
        if (line.rfind(kKey, 0) == 0) name = ShellValue(line.substr(sizeof(kKey) - 1));
    }
    return name;
}

bool OperatingSystemName(std::string& name) {
    name.clear();
    std::string pretty = OsReleasePrettyName(ReadText("/etc/os-release"));
    if (pretty.empty()) pretty = OsReleasePrettyName(ReadText("/usr/lib/os-release"));
    utsname system{};
    if (pretty.empty() || uname(&system) != 0) return false;
    name = pretty + " (" + system.release + ")";
    return true;
}

std::uint64_t PhysicalMemoryBytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace platform
