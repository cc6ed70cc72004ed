/*
 * Cuts a text at its unescaped delimiters and puts lists back together with escapes. Split finds
 * each delimiter, asks IsEscaped whether it counts, and passes the piece through Unescape; Join
 * applies the escapes and gathers the text in a StringBuffer.
 */
#include "ebank/string_vector.h"

#include "ebank/string_buffer.h"
#include "ebank/string_util.h"

namespace ebank {

namespace {

constexpr int kChunkSize = 10240;

std::string Unescape(const std::string& piece, const std::string& delimiter, bool unescape) {
    std::string result = piece;
    if (unescape) {
        result = StringReplaceAll(result, "\\\\", "\\");
    }
    return StringReplaceAll(result, "\\" + delimiter, delimiter);
}

// An occurrence is escaped by one backslash just before it, unless that
// backslash is itself preceded by another.
bool IsEscaped(const std::string& text, std::size_t position) {
    // With "," as the delimiter, the one in a\,b is escaped and the one in a\\,b is not.
    if (position == 0 || text[position - 1] != '\\') {
        return false;
    }
    return position == 1 || text[position - 2] != '\\';
}

}  // namespace

StringVector::StringVector(const std::string& text, const std::string& delimiter, bool unescape) {
    Split(text, delimiter, unescape);
}

void StringVector::Split(const std::string& text, const std::string& delimiter, bool unescape) {
    if (text.empty() || delimiter.empty()) {
        return;
    }
    clear();
    // Too short to hold a delimiter, so it is stored as it is, without unescaping.
    if (text.size() < delimiter.size()) {
        push_back(text);
        return;
    }
    std::size_t start = 0;
    std::size_t found = text.find(delimiter);
    while (found != std::string::npos) {
        if (!IsEscaped(text, found)) {
            push_back(Unescape(text.substr(start, found - start), delimiter, unescape));
            start = found + delimiter.size();
        }
        // At an escaped delimiter start has not moved, so the delimiter stays inside the piece.
        found = text.find(delimiter, found + delimiter.size());
    }
    // A delimiter at the very end adds no empty piece: "a,,b," gives "a", "" and "b".
    if (start < text.size()) {
        push_back(Unescape(text.substr(start), delimiter, unescape));
    }
}

std::string StringVector::Join(const std::string& separator, bool trailing) const {
    StringBuffer buffer(kChunkSize, kChunkSize);
    for (std::size_t i = 0; i < size(); ++i) {
        // Backslashes are doubled first; otherwise those put before separators would be doubled
        // too.
        const std::string escaped = StringReplaceAll(StringReplaceAll((*this)[i], "\\", "\\\\"), separator, "\\" + separator);
        buffer.AppendChars(escaped);
        if (i + 1 < size()) {
            buffer.AppendChars(separator);
        }
    }
    if (trailing) {
        buffer.AppendChars(separator);
    }
    return buffer.ToString();
}

}  // namespace ebank
