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

}  // namespace errortext
