#include "ebank/main/file_io.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/thread_info.h"

namespace ebank {

namespace {

namespace fs = std::filesystem;

// Writes, flushes and closes; every step is checked.
bool WriteAndClose(std::FILE* file, const std::string& data) {
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && flushed && closed;
}

// A new file beside the target, opened exclusively.
std::FILE* OpenTemporaryBeside(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp" + std::to_string(platform::CurrentThreadId()) + "-" + std::to_string(counter++);
        if (std::FILE* file = std::fopen(temporary.c_str(), "wbx")) {
            return file;
        }
        std::error_code error;
        if (!fs::exists(temporary, error)) {
            return nullptr;  // the folder does not take new files
        }
    }
    return nullptr;
}

// A "w" mode replaces the whole file: the data goes to a temporary file
// which then takes the target's place, so the old file survives a failure.
bool ReplaceFile(const std::string& requested, const std::string& data) {
    // A link is written through, as opening it for writing would.
    std::error_code error;
    std::string path = requested;
    if (fs::is_symlink(requested, error)) {
        const fs::path target = fs::weakly_canonical(requested, error);
        if (error) {
            return false;
        }
        path = target.string();
    }
    std::string temporary;
    std::FILE* file = OpenTemporaryBeside(path, temporary);
    if (file == nullptr) {
        return false;
    }
    bool ok = WriteAndClose(file, data);
    if (ok) {
        const fs::file_status old = fs::status(path, error);
        if (!error && fs::exists(old)) {
            fs::permissions(temporary, old.permissions(), error);
        }
        error.clear();
        fs::rename(temporary, path, error);
        ok = !error;
    }
    if (!ok) {
        fs::remove(temporary, error);
    }
    return ok;
}

}  // namespace

bool WriteStringToFile(const std::string& path, const std::string& data, const std::string& mode) {
    if (!mode.empty() && mode[0] == 'w') {
        return ReplaceFile(path, data);
    }
    std::FILE* file = std::fopen(path.c_str(), mode.c_str());
    if (file == nullptr) {
        return false;
    }
    return WriteAndClose(file, data);
}

bool ReadFileToString(const std::string& path, std::string& output, const std::string& mode) {
    output.clear();
    std::FILE* file = std::fopen(path.c_str(), mode.c_str());
    if (file == nullptr) {
        return false;
    }
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            try {
                output.resize(static_cast<std::size_t>(length));
                ok = (length == 0 || std::fread(output.data(), 1, output.size(), file) == output.size()) &&
                     std::ferror(file) == 0;
            } catch (const std::bad_alloc&) {
                ok = false;
            } catch (const std::length_error&) {
                ok = false;
            }
        }
    }
    std::fclose(file);
    if (!ok) {
        output.clear();
    }
    return ok;
}

}  // namespace ebank
