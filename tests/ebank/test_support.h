#pragma once
// Shared helpers of the document library's tests.

#include <initializer_list>
#include <string>
#include <utility>

#include "ebank/exception.h"
#include "ebank/row.h"

namespace ebank_test {

// The items a call raised, joined by "|"; "" when it raised nothing.
template <typename Call>
std::string RaisedCodes(Call&& call) {
    try {
        call();
    } catch (const ebank::TException& e) {
        return e.Message("|", false);
    }
    return "";
}

// A row holding the given fields.
inline ebank::Row MakeRow(std::initializer_list<std::pair<std::string, std::string>> fields) {
    ebank::Row row;
    for (const auto& [name, value] : fields) {
        row.SetField(ebank::Field(name, value));
    }
    return row;
}

inline const std::string kDeclUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

}  // namespace ebank_test
