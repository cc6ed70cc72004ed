/*
 * Fragments are parsed line by line, merged into one map keyed by code, and the map is then copied
 * into an Ini document. Parsing and merging report into one list owned by the caller and carry on
 * after a bad line, so the caller must check that list before using the result. Entries keep their
 * file and line so that a later duplicate can name the place of the one that was kept.
 */
#include "tools/qntexttable/text_table.h"

#include <algorithm>
#include <fstream>

namespace texttable {

namespace {

constexpr const char* kSimplifiedField = "GBK";
constexpr const char* kTraditionalField = "BIG5";
constexpr const char* kEnglishField = "ENG";
constexpr std::size_t kCodeLength = 7;

// Empty fields are kept, so n tabs give n + 1 fields: "A\t\tB" yields "A", "" and "B", and a
// trailing tab adds an empty last field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

bool IsCode(const std::string& text) {
    if (text.size() != kCodeLength || text[0] < 'A' || text[0] > 'Z') return false;
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::vector<Entry> ReadFragment(const std::string& path, std::vector<Problem>& problems) {
    std::vector<Entry> entries;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problems.push_back({path, 0, "cannot be read"});
        return entries;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Binary mode can leave the '\r' of a CRLF ending, which would otherwise stick to the
        // English text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() != 4) {
            problems.push_back({path, number, "expected 4 tab-separated fields, found " + std::to_string(fields.size())});
            continue;
        }
        if (!IsCode(fields[0])) {
            problems.push_back({path, number, "malformed code \"" + fields[0] + "\""});
            continue;
        }
        if (fields[1].empty() || fields[2].empty() || fields[3].empty()) {
            problems.push_back({path, number, fields[0] + " lacks a text"});
            continue;
        }
        entries.push_back({fields[0], {fields[1], fields[2], fields[3]}, path, number});
    }
    return entries;
}

std::map<std::string, Entry> MergeFragments(const std::vector<std::string>& paths, std::vector<Problem>& problems) {
    std::map<std::string, Entry> merged;
    for (const std::string& path : paths) {
        // An index, not an iterator, because later push_backs may reallocate the list.
        const std::size_t firstOfFragment = problems.size();
        for (Entry& entry : ReadFragment(path, problems)) {
            const auto found = merged.find(entry.code);
            if (found != merged.end()) {
                // Also catches a code repeated within one fragment, since earlier entries of that
                // fragment are already merged.
                problems.push_back({entry.source, entry.line,
                                    entry.code + " is already in " + found->second.source + ":" +
                                        std::to_string(found->second.line)});
                continue;
            }
            // Copied first, so the key does not depend on when the entry is moved from.
            const std::string code = entry.code;
            merged.emplace(code, std::move(entry));
        }
        // The fragment's problems in line order.
        std::stable_sort(problems.begin() + static_cast<std::ptrdiff_t>(firstOfFragment), problems.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
    }
    return merged;
}

ebank::Ini BuildTable(const std::map<std::string, Entry>& entries) {
    ebank::Ini table;
    // The map iterates in code order, so fragment order does not affect the order of these calls.
    for (const auto& [code, entry] : entries) {
        table.SetValue(code, kSimplifiedField, entry.texts.simplified);
        table.SetValue(code, kTraditionalField, entry.texts.traditional);
        table.SetValue(code, kEnglishField, entry.texts.english);
    }
    return table;
}

std::string Describe(const Problem& problem) {
    std::string text = problem.source;
    if (problem.line > 0) text += ":" + std::to_string(problem.line);
    return text + ": " + problem.what;
}

}  // namespace texttable
