/*
 * Gives a test its own writable copy of the fixture folder and removes it with the object.
 */
#include "bank_fixture.h"

#include <cstdlib>
#include <fstream>

namespace banksim_test {

DataCopy::DataCopy() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/banksim-data.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable string.
    if (mkdtemp(pattern.data()) != nullptr) {
        folder_ = pattern;
        std::filesystem::copy(FixtureData(), folder_, std::filesystem::copy_options::recursive);
    }
}

DataCopy::~DataCopy() {
    // With an error_code the removal reports failure without throwing from the destructor.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void DataCopy::Write(const std::string& relativePath, const std::string& content) const {
    std::ofstream file(folder_ + "/" + relativePath, std::ios::binary | std::ios::trunc);
    file << content;
}

}  // namespace banksim_test
