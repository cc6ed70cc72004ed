/*
 * Splits one item of an error text into its code and parameters, and tells codes from ordinary
 * words by their characters alone.
 */
#include "components/error/error_item.h"

namespace errortext {

namespace {

constexpr const char* kBlanks = " \t";
constexpr const char* kParameterSeparator = " ;";

std::string Trimmed(const std::string& text) {
    // A text of blanks only must return here, because substr throws when its start is npos.
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void AddParameter(std::vector<std::string>& parameters, const std::string& piece) {
    std::string parameter = Trimmed(piece);
    // Only a piece that is exactly "_" is dropped; "_x" stays a parameter.
    if (!parameter.empty() && parameter != "_") parameters.push_back(std::move(parameter));
}

}  // namespace

ErrorItem ParseErrorItem(const std::string& item) {
    ErrorItem parsed;
    const std::string text = Trimmed(item);
    // A ";" ends the code even without a blank before it, but parameters split only at " ;":
    // "ED1;a;b" gives the code "ED1" and one parameter, ";a;b".
    const auto codeEnd = text.find_first_of(" \t;");
    parsed.code = text.substr(0, codeEnd);
    if (codeEnd == std::string::npos) return parsed;

    // The rest keeps its leading blank, so "code ;_ ;x" splits like "a ;b".
    const std::string rest = text.substr(codeEnd);
    // For "CF21001 ;_ ;/path" the rest is " ;_ ;/path". Separators at 0 and 3 cut off an empty
    // piece and "_", both dropped; the piece from 5 on, "/path", is added after the loop.
    std::size_t start = 0;
    for (std::size_t at; (at = rest.find(kParameterSeparator, start)) != std::string::npos;
         start = at + std::char_traits<char>::length(kParameterSeparator)) {
        AddParameter(parsed.parameters, rest.substr(start, at - start));
    }
    AddParameter(parsed.parameters, rest.substr(start));
    return parsed;
}

bool LooksLikeCode(const std::string& code) {
    // The first character has its own test because the loop below would also accept a digit there.
    if (code.empty() || code.front() < 'A' || code.front() > 'Z') return false;
    for (const char c : code) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace errortext
