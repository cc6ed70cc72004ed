/*
 * Reads numbers, store values and file presence so that unusable text, a missing store or a failed
 * lookup comes back as an empty or false result, not an error.
 */
#include "intf/Qnutil_values.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "ebank/exception.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"

std::optional<int> WholeDecimal(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12a" yields 12 and only last !=
    // end rejects it; "2147483648" is rejected by the range error.
    if (text.empty() || error != std::errc() || last != end) return std::nullopt;
    return value;
}

std::string FieldOf(const ebank::Row& row, const char* name) { return row.GetField(name).GetValue(); }

std::string StoreValue(const std::string& name) {
    if (gPubInfoIntf == nullptr) return std::string();
    try {
        return gPubInfoIntf->GetValue(name);
    } catch (const ebank::TException&) {
        return std::string();
    }
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}
