#pragma once
// Whole-file reading and writing of the main program.

#include <string>

namespace ebank {

// Writes the data as the whole file. With a "w" mode the data goes to a
// temporary file in the same folder, which then replaces the target, so a
// failed write never destroys the old file. True when every byte was
// written, flushed and closed.
bool WriteStringToFile(const std::string& path, const std::string& data, const std::string& mode);
// Reads the whole file; true when every byte was read. The output is empty
// after a failure.
bool ReadFileToString(const std::string& path, std::string& output, const std::string& mode);

}  // namespace ebank
