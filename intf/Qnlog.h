#pragma once
// The trace of both deliverables: one line per event, appended to day files in
// the log folder. The main program writes through Log into "yyyymmdd.LOG"
// when its core settings say LogFlag "Y"; the core writes through LogA2 into
// "yyyymmdd_A2.LOG" once QnInitCom switched it on. No call ever reports or
// throws a failure: a line that cannot be written is dropped.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "ebank/locker.h"

// A text that several threads set and read at once.
class LockedText {
public:
    constexpr LockedText() = default;
    LockedText(const LockedText&) = delete;
    LockedText& operator=(const LockedText&) = delete;

    LockedText& operator=(const std::string& text);
    std::string Get() const;
    bool operator==(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The log folder, ending with "/"; set once at start, before any line.
extern std::string gLogFolder;
// The day file of Log (main program), set by its callers to MainLogFileName.
extern LockedText gLogFileName;
// The gate of LogA2 (core), false until a QnInitCom sets it.
extern std::atomic<bool> gA2LogEnabled;

// Main program: a line into gLogFileName when gCoreConfigRow's LogFlag is "Y".
void Log(const char* title, const char* body);
// As Log, with the masked body cut (BoundLogBody): for a request refused
// before it reached the core, whose size only the body limit bounds.
void LogCut(const char* title, const char* body);
// Core: a line with an empty title into today's "_A2.LOG" when gA2LogEnabled.
void LogA2(const char* body);
// WriteLog when gCoreConfigRow's LogFlag is exactly "Y" (an absent field reads
// as ""); cut bounds the masked body as LogCut does.
void LogIfEnabled(const char* fileName, const char* title, const char* body);
void LogIfEnabled(const char* fileName, const char* title, const char* body, bool cut);
// Masks the body, formats one line and appends it to fileName in the log
// folder, creating the folder (mode 0700) and the file (mode 0600) as needed,
// in one write to a descriptor opened for appending, so lines of several
// threads never interleave and no lock is needed; a line is written whole or
// not at all. The folder is kept open. A symbolic link at the file's name
// drops the line, and nothing ever waits (a FIFO without a reader drops it);
// in a folder others may write, anything but a regular file drops it. Null
// texts write nothing.
void WriteLog(const char* fileName, const char* title, const char* body);

// Sets gLogFolder and makes the folder (mode 0700, whatever the umask) and
// keeps it open; an existing folder that others may write is told through
// the notice hook and on standard error, and the first line written into it
// warns of it.
void SetLogFolder(const std::string& folder);

// What the logger tells, on standard error and through the hook.
enum class LogNotice {
    kLinesFailing,        // lines started failing (a full disk, a refused file); detail: the file
    kLinesWrittenAgain,   // a line of that file was written again; detail: the file
    kFolderOpenToOthers,  // the log folder can be written by others; detail: the folder
};
// Called on the logging thread, once per change; a window hands it to its own thread.
using LogNoticeHook = std::function<void(LogNotice notice, const std::string& detail)>;
void SetLogNoticeHook(LogNoticeHook hook);
// Lines dropped because their file could not be opened or written.
std::uint64_t DroppedLogLineCount();

inline void Log(const std::string& title, const std::string& body) { Log(title.c_str(), body.c_str()); }
inline void LogA2(const std::string& body) { LogA2(body.c_str()); }

// The pieces of a line.
struct LogTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

LogTime LocalLogTime();
// The local time of a moment, as localtime_r gives it, and its milliseconds.
LogTime LocalLogTimeAt(std::chrono::system_clock::time_point moment);
// "<yyyy-mm-dd - hh:mm:ss:mmm>(thread) * title[body]" and CRLF. A control
// character inside title or body is written as an escape ("\r", "\n", "\t",
// "\x1B"), so every event is one line and no text can forge another.
std::string FormatLogLine(const LogTime& time, std::uint32_t threadId, const std::string& title,
                          const std::string& maskedBody);
// A refused request cannot fill the disk (LogCut): a masked body longer than
// kMaxLoggedBodyBytes is written as its first kMaxLoggedBodyBytes bytes, then
// kLoggedBodyCut and its whole length in bytes, in decimal.
inline constexpr std::size_t kMaxLoggedBodyBytes = 64 * 1024;
inline constexpr const char* kLoggedBodyCut = "\xE2\x80\xA6";  // "…"
std::string BoundLogBody(std::string maskedBody);
// "yyyymmdd.LOG", the day file of Log.
std::string MainLogFileName(const LogTime& time);
// "yyyymmdd_A2.LOG", the day file of LogA2.
std::string A2LogFileName(const LogTime& time);
