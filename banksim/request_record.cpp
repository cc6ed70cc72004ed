/*
 * Writes a log line per request and keeps the figures for the admin endpoint. RequestLog builds a
 * line before taking its mutex and holds that only while writing; RequestStats guards two counters
 * per action and a copy of the last record with a mutex of its own. Values from requests have
 * control characters replaced first, so they cannot start a new line.
 */
#include "banksim/request_record.h"

#include <chrono>
#include <ctime>

namespace banksim {

namespace {

std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // strftime stops at whole seconds, so the milliseconds come from the same clock reading:
    // 1234007 ms leaves 7, printed as ".007Z".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &parts);
    char withMillis[48];
    std::snprintf(withMillis, sizeof(withMillis), "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

// Values come from the request; keep each on the line as one word.
std::string Word(const std::string& value) {
    // The "-" keeps the column in place when a value is missing. In the loop below "a b" becomes
    // "a_b"; the cast keeps bytes from 0x80 up, which are negative where char is signed, from
    // being replaced as well.
    if (value.empty()) return "-";
    std::string word;
    for (char c : value) word.push_back(static_cast<unsigned char>(c) <= ' ' || c == 0x7f ? '_' : c);
    return word;
}

// The admin statistics keep blanks but no line breaks.
std::string OneLine(const std::string& value) {
    std::string line;
    for (char c : value) line.push_back(static_cast<unsigned char>(c) < ' ' || c == 0x7f ? '_' : c);
    return line;
}

}  // namespace

RequestLog::RequestLog() : file_(stderr) {}

RequestLog::~RequestLog() {
    if (ownsFile_) std::fclose(file_);
}

bool RequestLog::OpenFile(const std::string& path) {
    // The new file is opened before the old one is let go, so a failure leaves the log writing
    // where it did. ownsFile_ stays false for stderr, which must not be closed.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (ownsFile_) std::fclose(file_);
    file_ = file;
    ownsFile_ = true;
    return true;
}

void RequestLog::Write(const RequestRecord& r) {
    std::string line = TimeStamp() + " " + Word(r.remote) + " " + Word(r.action) + " http=" +
                       (r.httpStatus == 0 ? std::string("none") : std::to_string(r.httpStatus)) +
                       " status=" + Word(r.status) + " user=" + Word(r.userName) + " session=" + Word(r.session) +
                       " sign=" + Word(r.signature) + " bytes=" + std::to_string(r.bodyBytes) + " " +
                       std::to_string(r.milliseconds) + "ms";
    if (!r.fault.empty()) line += " fault=" + Word(r.fault);
    WriteLine(line);
}

void RequestLog::Note(const std::string& text) { WriteLine(TimeStamp() + " banksim: " + text); }

void RequestLog::WriteLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(file_, "%s\n", line.c_str());
    // Flushing each line lets a reader see it at once and keeps it if the process is killed.
    std::fflush(file_);
}

// Counted apart from Count, so a request held up by a delay already shows as arrived.
void RequestStats::Arrive(const std::string& action) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++arrivals_[action];
}

void RequestStats::Count(const RequestRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[record.action];
    last_ = record;
}

std::string RequestStats::Text() const {
    // One lock for the whole text keeps the counts and the last record from the same moment.
    // Before the first counted request the "last." values are empty, apart from last.http=0.
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& [action, count] : arrivals_)
        text += "arrived." + Word(action) + "=" + std::to_string(count) + "\n";
    for (const auto& [action, count] : counts_) text += "count." + Word(action) + "=" + std::to_string(count) + "\n";
    text += "last.action=" + OneLine(last_.action) + "\n";
    text += "last.http=" + std::to_string(last_.httpStatus) + "\n";
    text += "last.status=" + OneLine(last_.status) + "\n";
    text += "last.user=" + OneLine(last_.userName) + "\n";
    text += "last.session=" + OneLine(last_.session) + "\n";
    text += "last.signature=" + OneLine(last_.signature) + "\n";
    text += "last.content_type=" + OneLine(last_.contentType) + "\n";
    text += "last.fault=" + OneLine(last_.fault) + "\n";
    return text;
}

}  // namespace banksim
