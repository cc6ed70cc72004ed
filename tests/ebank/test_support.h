#pragma once
// Shared helpers of the document library's tests.

#include <string>

#include "ebank/exception.h"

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

inline const std::string kDeclUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

}  // namespace ebank_test
