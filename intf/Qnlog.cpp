#include "intf/Qnlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "intf/Qnlog_mask.h"
#include "intf/Qnutil_globals.h"
#include "platform/static_order.h"
#include "platform/thread_info.h"

// Constant-initialised, so the library's start-up may set them before the
// dynamic initialisation of this file has run.
QN_CONSTINIT_STRING std::string gLogFolder QN_BEFORE_MODULE_ENTRY;
QN_CONSTINIT_STRING LockedText gLogFileName QN_BEFORE_MODULE_ENTRY;
constinit std::atomic<bool> gA2LogEnabled{false};

namespace {

constexpr const char* kLogFlagField = "LogFlag";
constexpr const char* kLogFlagOn = "Y";
constexpr mode_t kLogFileMode = 0600;

// As printf's "%0<width>lld" writes it; each line is stamped twice, so the
// digits are placed by hand rather than through a format string.
void AppendPadded(std::string& out, long long value, int width) {
    if (value < 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%0*lld", width, value);
        out += text;
        return;
    }
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < width; ++i) out += '0';
    while (count > 0) out += digits[--count];
}

void AppendDate(std::string& out, const LogTime& time, const char* separator) {
    AppendPadded(out, time.year, 4);
    out += separator;
    AppendPadded(out, time.month, 2);
    out += separator;
    AppendPadded(out, time.day, 2);
}

std::string DayFileName(const LogTime& time, const char* suffix) {
    std::string name;
    AppendDate(name, time, "");
    return name + suffix;
}

// Bare line feeds become CRLF; CRLF pairs stay as they are.
void AppendWithCrlf(std::string& line, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) line += '\r';
        line += text[i];
    }
}

int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
}

// One write of the whole line to a descriptor opened for appending: the
// kernel places it at the end of the file in one piece, so lines of other
// threads and processes never land inside it and no lock is needed. Only a
// short write (a full disk, a signal) continues with the rest.
void WriteWhole(int fd, const std::string& line) {
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
}

void AppendLine(const std::string& fileName, const std::string& line) {
    const std::string path = gLogFolder + fileName;
    int fd = OpenForAppend(path);
    if (fd < 0 && errno == ENOENT && !gLogFolder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(gLogFolder, ignored);
        fd = OpenForAppend(path);
    }
    if (fd < 0) return;
    WriteWhole(fd, line);
    ::close(fd);
}

void WriteLogAt(const LogTime& time, const std::string& fileName, const char* title, const char* body) noexcept {
    try {
        const std::string masked = BoundLogBody(MaskLogBody(body));
        AppendLine(fileName, FormatLogLine(time, platform::CurrentThreadId(), title, masked));
    } catch (...) {
        // The trace never takes its caller down; the line is dropped.
    }
}

}  // namespace

LockedText& LockedText::operator=(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    text_ = text;
    return *this;
}

std::string LockedText::Get() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return text_;
}

bool LockedText::operator==(const std::string& text) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return text_ == text;
}

LogTime LocalLogTime() {
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    const std::time_t seconds = static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    LogTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.millisecond = static_cast<int>(millis);
    return time;
}

std::string FormatLogLine(const LogTime& time, std::uint32_t threadId, const std::string& title,
                          const std::string& maskedBody) {
    std::string line;
    line.reserve(48 + title.size() + maskedBody.size());
    line += '<';
    AppendDate(line, time, "-");
    line += " - ";
    const std::pair<int, int> clock[] = {{time.hour, 2}, {time.minute, 2}, {time.second, 2}, {time.millisecond, 3}};
    for (const auto& [value, width] : clock) {
        if (&value != &clock[0].first) line += ':';
        AppendPadded(line, value, width);
    }
    line += ">(";
    AppendPadded(line, threadId, 0);
    line += ") * ";
    AppendWithCrlf(line, title);
    line += '[';
    AppendWithCrlf(line, maskedBody);
    line += "]\r\n";
    return line;
}

std::string BoundLogBody(std::string maskedBody) {
    if (maskedBody.size() <= kMaxLoggedBodyBytes) return maskedBody;
    const std::size_t length = maskedBody.size();
    maskedBody.resize(kMaxLoggedBodyBytes);
    maskedBody += kLoggedBodyCut;
    maskedBody += std::to_string(length);
    return maskedBody;
}

std::string MainLogFileName(const LogTime& time) { return DayFileName(time, ".LOG"); }

std::string A2LogFileName(const LogTime& time) { return DayFileName(time, "_A2.LOG"); }

void WriteLog(const char* fileName, const char* title, const char* body) {
    if (fileName == nullptr || title == nullptr || body == nullptr) return;
    WriteLogAt(LocalLogTime(), fileName, title, body);
}

void LogIfEnabled(const char* fileName, const char* title, const char* body) {
    try {
        if (gCoreConfigRow.GetField(kLogFlagField).GetValue() != kLogFlagOn) return;
    } catch (...) {
        return;
    }
    WriteLog(fileName, title, body);
}

void Log(const char* title, const char* body) {
    if (title == nullptr || body == nullptr) return;
    try {
        std::string fileName = gLogFileName.Get();
        // Until a caller names the day file, lines go into today's.
        if (fileName.empty()) fileName = MainLogFileName(LocalLogTime());
        LogIfEnabled(fileName.c_str(), title, body);
    } catch (...) {
    }
}

void LogA2(const char* body) {
    if (!gA2LogEnabled.load(std::memory_order_relaxed) || body == nullptr) return;
    // One moment names the day file and stamps the line, so a line never
    // lands in the file of the day before.
    const LogTime now = LocalLogTime();
    try {
        WriteLogAt(now, A2LogFileName(now), "", body);
    } catch (...) {
    }
}
