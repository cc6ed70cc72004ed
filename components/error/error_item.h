#pragma once
// One item of an error text: a code and its parameters.

#include <string>
#include <vector>

namespace errortext {

struct ErrorItem {
    std::string code;
    std::vector<std::string> parameters;
};

// The code is the item up to its first blank or ";"; the rest splits at " ;"
// into parameters, each trimmed of blanks. Empty pieces and the placeholder
// "_" are dropped: "CF21001 ;_ ;/path" has the one parameter "/path".
ErrorItem ParseErrorItem(const std::string& item);

// Codes are capital letters and digits, starting with a letter ("ED10002",
// "FRNF009"). An item whose first word is anything else is a line of
// explanation that came with a code, never a code to look up.
bool LooksLikeCode(const std::string& code);

}  // namespace errortext
