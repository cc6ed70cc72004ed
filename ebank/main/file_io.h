#pragma once
// Whole-file reading and writing of the main program.

#include <string>

#include "platform/whole_file_write.h"

namespace ebank {

// Writes the data as the whole file. A "w" mode writes it as
// platform::WriteWholeFile does, so a failed write never destroys the old
// file; a new file gets the permissions, an existing one keeps its own,
// narrowed to them. Other modes write through fopen. True when every byte
// was written, flushed and closed.
bool WriteStringToFile(const std::string& path, const std::string& data, const std::string& mode,
                       unsigned permissions = platform::kPrivateFileMode);
// Reads the whole file; true when every byte was read. The output is empty
// after a failure.
bool ReadFileToString(const std::string& path, std::string& output, const std::string& mode);

}  // namespace ebank
