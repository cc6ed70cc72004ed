/*
 * Writes and reads whole files, reporting failure by a false result. Writing takes one of two
 * paths by mode: "w" modes go to the platform's whole-file writer, others through fopen and
 * WriteAndClose.
 */
#include "ebank/main/file_io.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace ebank {

namespace {

// Writes, flushes and closes; every step is checked.
bool WriteAndClose(std::FILE* file, const std::string& data) {
    // The three results are stored before they are combined, so a failed write cannot skip fclose
    // and leak the file. Buffered data may fail only at the flush or the close.
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && flushed && closed;
}

}  // namespace

bool WriteStringToFile(const std::string& path, const std::string& data, const std::string& mode,
                       unsigned permissions) {
    // Only the first letter counts, so "wb" and "w+" go this way too. The permissions have no
    // effect on the other path.
    if (!mode.empty() && mode[0] == 'w') {
        return platform::WriteWholeFile(path, data, permissions);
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
        // The end position gives the size, and ftell reports failure as -1; the file must be
        // rewound before reading.
        const long length = std::ftell(file);
        if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            // A size too large for memory becomes a failed read, and the file is still closed
            // below.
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
