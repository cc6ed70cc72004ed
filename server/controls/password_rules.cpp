/*
 * Tests a password against a regular expression after converting both from UTF-8 to wide strings,
 * so that the expression counts characters, not bytes. Failures to convert, compile or match count
 * as a pattern that is not met.
 */
#include "server/controls/password_rules.h"

// GCC 12 with the sanitizers reports a false "maybe uninitialized" inside
// std::regex's own headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <cstring>
#include <regex>

#include "platform/text_codec.h"

namespace controls {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters hold code points");

bool ToWide(std::string_view utf8, std::wstring& wide) {
    std::string utf32;
    if (!platform::ConvertText(utf8, "UTF-8", "UTF-32LE", utf32)) return false;
    // Four bytes make one character: "é1" is 3 bytes in UTF-8 and 8 in UTF-32LE, so wide gets 2
    // elements.
    wide.resize(utf32.size() / sizeof(wchar_t));
    if (!wide.empty()) std::memcpy(wide.data(), utf32.data(), wide.size() * sizeof(wchar_t));
    return true;
}

bool Compile(const std::string& pattern, std::wregex& expression) {
    std::wstring widePattern;
    if (!ToWide(pattern, widePattern)) return false;
    try {
        expression.assign(widePattern, std::regex_constants::ECMAScript);
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}

}  // namespace

int ComplexityFlag(std::string_view utf8Password, const std::string& pattern) {
    std::wstring text;
    // Comes before the empty-pattern test, so text that is not valid UTF-8 gives 1 even when no
    // pattern is set.
    if (!ToWide(utf8Password, text)) return 1;
    if (pattern.empty()) return 0;
    std::wregex expression;
    if (!Compile(pattern, expression)) return 1;
    try {
        return std::regex_search(text, expression) ? 0 : 1;
    } catch (const std::regex_error&) {
        return 1;  // the matcher gave up (too complex)
    }
}

bool IsValidComplexityPattern(const std::string& pattern) {
    std::wregex expression;
    return Compile(pattern, expression);
}

}  // namespace controls
