#include "components/error/error_texts.h"

#include "components/error/error_codes.h"
#include "components/error/error_item.h"
#include "ebank/string_vector.h"

namespace errortext {

namespace {

// "ERROR_DATA" holds one section per four-character code prefix, with one
// field per code holding its text in the current language.
std::string StoredText(const component::StoreReader& store, const std::string& code) {
    return store.IniValue("ERROR_DATA", code.substr(0, 4), code).value_or("");
}

// The words for a code without a text: the installation's own, else these.
std::string UnknownCodeWords(const component::StoreReader& store) {
    std::string words = StoredText(store, code::kUnknownCode);
    if (!words.empty()) return words;
    const std::string language = store.LanguageCode();
    if (language == "GBK") return "未知的错误代码";
    if (language == "BIG5") return "未知的錯誤代碼";
    return "Unknown error code";
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

std::string DescribeItem(const component::StoreReader& store, const std::string& item, bool withCodes) {
    const ErrorItem parsed = ParseErrorItem(item);
    if (parsed.code.empty()) return "";
    if (!LooksLikeCode(parsed.code)) return item;
    const std::string text = StoredText(store, parsed.code);
    if (text.empty()) {
        std::vector<std::string> named{parsed.code};
        named.insert(named.end(), parsed.parameters.begin(), parsed.parameters.end());
        return UnknownCodeWords(store) + " (" + Joined(named, ", ") + ")";
    }
    std::string line = withCodes ? parsed.code + ": " + text : text;
    if (!parsed.parameters.empty()) line += " (" + Joined(parsed.parameters, ", ") + ")";
    return line;
}

}  // namespace

std::string DescribeErrors(const component::StoreReader& store, const std::string& errorText, bool withCodes) {
    const ebank::StringVector items(errorText, "\r\n", true);
    std::vector<std::string> lines;
    lines.reserve(items.size());
    for (const std::string& item : items) lines.push_back(DescribeItem(store, item, withCodes));
    // Plain joining: the lines are texts to show, not items to split again.
    return Joined(lines, "\r\n");
}

}  // namespace errortext
