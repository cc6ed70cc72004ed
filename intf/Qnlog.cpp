#include "intf/Qnlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "intf/Qnlog_mask.h"
#include "intf/Qnutil_globals.h"
#include "platform/day_file.h"
#include "platform/static_order.h"
#include "platform/thread_info.h"
#include "platform/thread_slot.h"

// Constant-initialised, so the library's start-up may set them before the
// dynamic initialisation of this file has run.
QN_CONSTINIT_STRING std::string gLogFolder QN_BEFORE_MODULE_ENTRY;
QN_CONSTINIT_STRING LockedText gLogFileName QN_BEFORE_MODULE_ENTRY;
constinit std::atomic<bool> gA2LogEnabled{false};

namespace {

constexpr const char* kLogFlagField = "LogFlag";
constexpr const char* kLogFlagOn = "Y";
constexpr mode_t kLogFileMode = 0600;
constexpr std::size_t kDateDigits = 8;
constexpr std::int64_t kFolderCheckMilliseconds = 1000;  // "yyyymmdd" at the start of a day file's name
constexpr const char* kFolderOpenToOthersTitle = "警告:日志目录可被其他用户写入:";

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

// A control character inside a title or body would start a new line that
// looks like one of the program's own: it is written as a visible escape.
void AppendEscaped(std::string& line, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto plain = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte != 0x7F;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t run = at;
        while (run < text.size() && plain(text[run])) ++run;
        line.append(text.substr(at, run - at));
        if (run == text.size()) break;
        const char c = text[run];
        if (c == '\r') {
            line += "\\r";
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            const auto byte = static_cast<unsigned char>(c);
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xF];
        }
        at = run + 1;
    }
}

// The log folder, kept open while gLogFolder names it; closed when the last
// line that uses it is done.
struct KeptFolder {
    std::string path;
    int fd = -1;
    bool openToOthers = false;
    mutable std::atomic<bool> warningWritten{false};
    // When the path is next compared with the kept folder (steady clock, ms).
    mutable std::atomic<std::int64_t> nextCheck{0};
    KeptFolder(std::string folderPath, int folderFd, bool others)
        : path(std::move(folderPath)), fd(folderFd), openToOthers(others) {}
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;
    ~KeptFolder() {
        if (fd >= 0) ::close(fd);
    }
};

// Made before the module's entry, which may already log, and gone after it.
constinit std::mutex gKeptFolderMutex;
std::shared_ptr<const KeptFolder> gKeptFolder QN_BEFORE_MODULE_ENTRY;
// Counts the replacements of gKeptFolder, so a thread sees without the lock
// whether the folder it holds is still the kept one.
constinit std::atomic<std::uint64_t> gKeptFolderChanges{0};

// What a thread keeps between its lines. The folder its last line used, held
// by the thread: a line takes neither the lock nor a count on the shared
// pointer, which every worker would otherwise contend for on every line (a
// replaced folder stays open until the thread's next line or its end). The
// buffer its lines are built in, so a line costs no allocation.
struct ThreadLog {
    std::uint64_t changes = 0;
    std::shared_ptr<const KeptFolder> folder;
    std::string line;
    bool lineInUse = false;  // a notice hook that logs builds its line elsewhere
};

// Made on first use, before the module's entry (below), so that it ends after
// it and the workers the entry ends at unload free their state as they end.
platform::ThreadSlot<ThreadLog>& ThreadLogSlot() {
    static platform::ThreadSlot<ThreadLog> slot;
    return slot;
}

struct ThreadLogSlotBeforeTheEntry {
    ThreadLogSlotBeforeTheEntry() { ThreadLogSlot(); }
} threadLogSlotBeforeTheEntry QN_BEFORE_MODULE_ENTRY;

// The calling thread's state, or `own` when no slot could be made: the line
// then keeps its state to itself.
ThreadLog& ThreadLogOr(ThreadLog& own) {
    ThreadLog* const slot = ThreadLogSlot().Get();
    return slot != nullptr ? *slot : own;
}

constinit std::mutex gNoticeMutex;
LogNoticeHook gNoticeHook QN_BEFORE_MODULE_ENTRY;
constinit std::atomic<bool> gLinesFailing{false};
// Under gNoticeMutex: the files whose last line failed, and their folder.
QN_CONSTINIT_STRING std::string gFailingFolder QN_BEFORE_MODULE_ENTRY;
std::vector<std::string> gFailingFiles QN_BEFORE_MODULE_ENTRY;
constinit std::atomic<std::uint64_t> gDroppedLines{0};

void Tell(LogNotice notice, const std::string& detail, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    LogNoticeHook hook;
    {
        std::lock_guard<std::mutex> hold(gNoticeMutex);
        hook = gNoticeHook;
    }
    if (hook) hook(notice, detail);
}

// Told once when lines start failing and once when every file that failed
// takes lines again, so a file refused for good beside one that works does not
// tell at every line. A day file of an earlier day counts as recovered once a
// later one takes a line; the episode ends silently when the folder changes.
constexpr std::size_t kMaxFailingFiles = 16;

void ForgetFilesOfOtherFolders(const std::string& folder) {
    if (gFailingFolder == folder) return;
    gFailingFiles.clear();
    gFailingFolder = folder;
}

void NoteLineFailed(const std::string& folder, const std::string& fileName, int error) {
    gDroppedLines.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(gNoticeMutex);
        ForgetFilesOfOtherFolders(folder);
        const bool first = gFailingFiles.empty();
        if (std::find(gFailingFiles.begin(), gFailingFiles.end(), fileName) == gFailingFiles.end() &&
            gFailingFiles.size() < kMaxFailingFiles) {
            gFailingFiles.push_back(fileName);
        }
        gLinesFailing.store(true, std::memory_order_relaxed);
        if (!first) return;
    }
    const std::string path = folder + fileName;
    const std::string reason = error == EINVAL ? "not a regular file" : std::strerror(error);
    Tell(LogNotice::kLinesFailing, path,
         "Log lines cannot be written to " + path + " (" + reason + "); they are dropped until it can be written again.");
}

void NoteLineWritten(const std::string& folder, const std::string& fileName) {
    if (!gLinesFailing.load(std::memory_order_relaxed)) return;
    {
        std::lock_guard<std::mutex> hold(gNoticeMutex);
        if (gFailingFiles.empty()) return;
        ForgetFilesOfOtherFolders(folder);
        std::erase_if(gFailingFiles, [&fileName](const std::string& failed) {
            return failed == fileName || failed.compare(0, kDateDigits, fileName, 0, kDateDigits) < 0;
        });
        if (!gFailingFiles.empty()) return;
        gLinesFailing.store(false, std::memory_order_relaxed);
    }
    const std::string path = folder + fileName;
    Tell(LogNotice::kLinesWrittenAgain, path,
         "Log lines are written again to " + path + "; " +
             std::to_string(gDroppedLines.load(std::memory_order_relaxed)) + " lines were dropped in all.");
}

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The kept folder of gLogFolder, made and opened when there is none or when
// the kept one is gone (stale); null when it cannot be made. changes is the
// count of replacements that the folder returned is the kept one of.
std::shared_ptr<const KeptFolder> FolderOf(const std::string& path, const KeptFolder* stale, int& error,
                                           std::uint64_t& changes) {
    std::shared_ptr<const KeptFolder> made;
    {
        std::lock_guard<std::mutex> hold(gKeptFolderMutex);
        changes = gKeptFolderChanges.load(std::memory_order_relaxed);
        if (gKeptFolder && gKeptFolder->path == path && gKeptFolder.get() != stale) return gKeptFolder;
        const platform::PrivateFolder folder = platform::OpenPrivateFolder(path);
        if (folder.fd < 0) {
            error = folder.error;
            return nullptr;
        }
        gKeptFolder = std::make_shared<const KeptFolder>(path, folder.fd, folder.openToOthers);
        gKeptFolder->nextCheck.store(SteadyMilliseconds() + kFolderCheckMilliseconds, std::memory_order_relaxed);
        changes = gKeptFolderChanges.fetch_add(1, std::memory_order_release) + 1;
        made = gKeptFolder;
    }
    // Told outside the lock: a hook that logs must not wait for it.
    if (made->openToOthers) {
        Tell(LogNotice::kFolderOpenToOthers, path,
             "Warning: the log folder " + path + " can be written by other users, who could steer or forge its lines.");
    }
    return made;
}

// FolderOf, held by the calling thread; null when the folder cannot be made.
const KeptFolder* RenewThreadFolder(ThreadLog& mine, const std::string& path, const KeptFolder* stale, int& error) {
    std::uint64_t changes = 0;
    std::shared_ptr<const KeptFolder> folder = FolderOf(path, stale, error, changes);
    mine.changes = changes;
    mine.folder = std::move(folder);
    return mine.folder.get();
}

// The kept folder of the path, held by the calling thread. Once a second one
// line looks whether the path still names it, so a folder moved away (an
// operator's archive) is made anew as the old code's path did, at the cost of
// one stat a second.
const KeptFolder* KeptFolderOf(ThreadLog& mine, const std::string& path, int& error) {
    const KeptFolder* kept = mine.folder.get();
    if (!kept || mine.changes != gKeptFolderChanges.load(std::memory_order_acquire) || kept->path != path) {
        // The kept one, which may be due for its look as well.
        kept = RenewThreadFolder(mine, path, nullptr, error);
        if (!kept) return nullptr;
    }
    const std::int64_t now = SteadyMilliseconds();
    std::int64_t due = kept->nextCheck.load(std::memory_order_relaxed);
    if (now < due || !kept->nextCheck.compare_exchange_strong(due, now + kFolderCheckMilliseconds)) return kept;
    if (platform::IsFolderAt(kept->fd, path)) return kept;
    return RenewThreadFolder(mine, path, kept, error);
}

// 0 or the errno of the failure.
int AppendInFolder(const KeptFolder& folder, const std::string& fileName, std::string_view line) {
    // In a folder no other user can write, nobody else can have planted a
    // FIFO or a device there: the check of the file's type is left out.
    const int fd = platform::OpenDayFile(folder.fd, fileName.c_str(), kLogFileMode, folder.openToOthers);
    if (fd < 0) return -fd;
    int error;
    if (folder.openToOthers && !folder.warningWritten.exchange(true)) {
        // The first line into a folder others may write says so, in the same write.
        const std::string warning = FormatLogLine(LocalLogTime(), platform::CurrentThreadId(), kFolderOpenToOthersTitle,
                                                  folder.path);
        error = platform::AppendAll(fd, warning + std::string(line));
    } else {
        error = platform::AppendAll(fd, line);
    }
    ::close(fd);
    return error;
}

void AppendLine(ThreadLog& mine, const std::string& fileName, std::string_view line) {
    int error = 0;
    // The kept folder's own copy of the path serves the line: no copy of
    // gLogFolder per line.
    const KeptFolder* folder = KeptFolderOf(mine, gLogFolder, error);
    if (folder) {
        error = AppendInFolder(*folder, fileName, line);
        // The folder was removed or moved away since it was opened: make it again.
        if (error == ENOENT) {
            const std::string path = folder->path;
            folder = RenewThreadFolder(mine, path, folder, error);
            if (folder) error = AppendInFolder(*folder, fileName, line);
        }
    }
    if (error != 0) {
        NoteLineFailed(folder ? folder->path : std::string(gLogFolder), fileName, error);
    } else {
        NoteLineWritten(folder->path, fileName);
    }
}

void AppendLogLine(std::string& line, const LogTime& time, std::uint32_t threadId, std::string_view title,
                   std::string_view maskedBody) {
    line.reserve(line.size() + 48 + title.size() + maskedBody.size());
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
    AppendEscaped(line, title);
    line += '[';
    AppendEscaped(line, maskedBody);
    line += "]\r\n";
}

// A buffer grown by a huge body is given back after its line.
constexpr std::size_t kKeptLineBufferBytes = 64 * 1024;

// Marks the thread's buffer in use for one line.
class LineBufferHold {
public:
    explicit LineBufferHold(ThreadLog& mine) : mine_(mine), held_(!mine.lineInUse) {
        if (held_) mine_.lineInUse = true;
    }
    ~LineBufferHold() {
        if (!held_) return;
        mine_.lineInUse = false;
        if (mine_.line.capacity() > kKeptLineBufferBytes) std::string().swap(mine_.line);
    }
    LineBufferHold(const LineBufferHold&) = delete;
    LineBufferHold& operator=(const LineBufferHold&) = delete;
    bool Held() const { return held_; }

private:
    ThreadLog& mine_;
    const bool held_;
};

void WriteLogAt(const LogTime& time, const std::string& fileName, const char* title, const char* body,
                bool cut) noexcept {
    try {
        // Masking starts at a '<' and cutting at kMaxLoggedBodyBytes: a body
        // with neither is written as it stands, without a copy.
        const std::string_view text(body);
        std::string masked;
        std::string_view written = text;
        if (text.find('<') != std::string_view::npos) {
            masked = MaskLogBody(std::string(text));
            written = masked;
        }
        if (cut && written.size() > kMaxLoggedBodyBytes) {
            masked = BoundLogBody(std::string(written));
            written = masked;
        }
        ThreadLog own;
        ThreadLog& mine = ThreadLogOr(own);
        const LineBufferHold hold(mine);
        std::string ownLine;
        std::string& line = hold.Held() ? mine.line : ownLine;
        line.clear();
        AppendLogLine(line, time, platform::CurrentThreadId(), title, written);
        AppendLine(mine, fileName, line);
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

LogTime LocalLogTime() { return LocalLogTimeAt(std::chrono::system_clock::now()); }

LogTime LocalLogTimeAt(std::chrono::system_clock::time_point now) {
    // Each thread keeps the local time of the last second it stamped: the
    // offset from UTC changes only at a whole second, and the C library's
    // conversion takes a lock that every logging thread shares.
    struct LastSecond {
        bool known = false;
        std::time_t second = 0;
        std::tm local{};
    };
    thread_local LastSecond last;
    const auto sinceEpoch = now.time_since_epoch();
    const std::time_t seconds = static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    if (!last.known || last.second != seconds) {
        localtime_r(&seconds, &last.local);
        last.second = seconds;
        last.known = true;
    }
    const std::tm& local = last.local;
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
    AppendLogLine(line, time, threadId, title, maskedBody);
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
    WriteLogAt(LocalLogTime(), fileName, title, body, false);
}

void LogIfEnabled(const char* fileName, const char* title, const char* body, bool cut) {
    try {
        if (gCoreConfigRow.GetField(kLogFlagField).GetValue() != kLogFlagOn) return;
    } catch (...) {
        return;
    }
    if (fileName == nullptr || title == nullptr || body == nullptr) return;
    WriteLogAt(LocalLogTime(), fileName, title, body, cut);
}

void LogIfEnabled(const char* fileName, const char* title, const char* body) {
    LogIfEnabled(fileName, title, body, false);
}

namespace {

void LogMain(const char* title, const char* body, bool cut) {
    if (title == nullptr || body == nullptr) return;
    try {
        std::string fileName = gLogFileName.Get();
        // Until a caller names the day file, lines go into today's.
        if (fileName.empty()) fileName = MainLogFileName(LocalLogTime());
        LogIfEnabled(fileName.c_str(), title, body, cut);
    } catch (...) {
    }
}

}  // namespace

void Log(const char* title, const char* body) { LogMain(title, body, false); }

void LogCut(const char* title, const char* body) { LogMain(title, body, true); }

void LogA2(const char* body) {
    if (!gA2LogEnabled.load(std::memory_order_relaxed) || body == nullptr) return;
    // One moment names the day file and stamps the line, so a line never
    // lands in the file of the day before.
    const LogTime now = LocalLogTime();
    try {
        WriteLogAt(now, A2LogFileName(now), "", body, false);
    } catch (...) {
    }
}

void SetLogFolder(const std::string& folder) {
    // A second start-up of the same module finds the text already right.
    if (gLogFolder != folder) gLogFolder = folder;
    int error = 0;
    try {
        ThreadLog own;
        KeptFolderOf(ThreadLogOr(own), folder, error);
    } catch (...) {
    }
}

void SetLogNoticeHook(LogNoticeHook hook) {
    std::lock_guard<std::mutex> hold(gNoticeMutex);
    gNoticeHook = std::move(hook);
}

std::uint64_t DroppedLogLineCount() { return gDroppedLines.load(std::memory_order_relaxed); }
