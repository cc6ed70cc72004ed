// qncodeguide <guide.md> <output.md> <outcomes.tsv> <heading>=<fragment.tsv>[,<fragment.tsv>...]...
// Writes the guide with the part between its markers "<!-- codes begin -->"
// and "<!-- codes end -->" replaced by one table per heading: each code of
// the fragments named for it, in code order, with what became of the request
// (its class in outcomes.tsv: "CODE<TAB>CLASS" lines) and its texts in the
// three languages. A code without a class, a class for no code of the
// tables, an unknown class, or a code that may have reached the bank whose
// text does not say so, fails the run.
// Input and output may be the same file.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/qntexttable/text_table.h"

namespace {

// Builds the tables in memory and replaces the marked part of the guide only when every check has
// passed. The outcomes become a map from code to class; each heading's fragments are merged,
// sorted and joined with that map, and the codes seen are collected for the check in the other
// direction. Mismatches between codes and classes are gathered, so one run reports them all. The
// exit status is 2 for bad arguments, 1 for other failures and 0 after writing.
constexpr const char* kBegin = "<!-- codes begin -->";
constexpr const char* kEnd = "<!-- codes end -->";

// A table cell holds no line break and no bar.
std::string Cell(const std::string& text) {
    // A bare bar would start a new column, so "a|b" is written with a backslash before the bar.
    // Each line break character becomes its own space, so a CR LF pair gives two.
    std::string cell;
    for (char c : text) {
        if (c == '|') {
            cell += "\\|";
        } else if (c == '\n' || c == '\r') {
            cell += ' ';
        } else {
            cell += c;
        }
    }
    return cell;
}

bool ReadWhole(const std::string& path, std::string& text) {
    // Binary mode keeps the bytes outside the markers as they are when the guide is written back.
    // An empty file counts as read and gives an empty text.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// What each class tells the caller, as the table shows it.
const std::map<std::string, std::string> kClassCells = {
    {"carried-out", "carried out"},
    {"not-sent", "not sent"},
    {"refused-before-sending", "refused before sending"},
    {"refused-by-bank", "refused by the bank"},
    {"may-have-been-received", "**may have been received**"},
};

// Used both as the phrase sought in the English text, with exact case, and as the end of the
// complaint about it. New wording here needs the same wording in the fragments.
constexpr const char* kMayHaveReceived = "may have received the request";

bool ReadOutcomes(const std::string& path, std::map<std::string, std::string>& outcomes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qncodeguide: cannot read %s\n", path.c_str());
        return false;
    }
    bool ok = true;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts empty lines too, so the number in a complaint is the line's place in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        const std::string code = line.substr(0, tab);
        // A line without a tab gets the class "", which is not a known class, and is refused
        // below. A second tab stays in the class and has the same effect.
        const std::string outcome = tab == std::string::npos ? "" : line.substr(tab + 1);
        // The insertion comes last, so only a valid code with a known class gets into the map; a
        // code given twice keeps its first class and fails the run. The table rows rely on this
        // when they look up the class's cell.
        if (!texttable::IsCode(code) || kClassCells.count(outcome) == 0 || !outcomes.emplace(code, outcome).second) {
            std::fprintf(stderr, "qncodeguide: %s:%d: not a code with one known class: %s\n", path.c_str(), number,
                         line.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: qncodeguide <guide.md> <output.md> <outcomes.tsv> <heading>=<fragment.tsv>[,...]...\n");
        return 2;
    }
    std::map<std::string, std::string> outcomes;
    if (!ReadOutcomes(argv[3], outcomes)) return 1;
    std::set<std::string> tabled;
    bool classesFit = true;
    std::string guide;
    if (!ReadWhole(argv[1], guide)) {
        std::fprintf(stderr, "qncodeguide: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::size_t begin = guide.find(kBegin);
    const std::size_t end = guide.find(kEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        std::fprintf(stderr, "qncodeguide: %s lacks the markers %s and %s\n", argv[1], kBegin, kEnd);
        return 1;
    }

    // The guide is cut in front of the begin marker and resumes at the end marker, so the begin
    // marker must be put back here. With both in place the output can serve as the next input.
    std::string tables = std::string(kBegin) + "\n";
    for (int i = 4; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "qncodeguide: %s is not <heading>=<fragment.tsv>\n", argument.c_str());
            return 2;
        }
        std::vector<texttable::Problem> problems;
        std::vector<texttable::Entry> entries;
        std::string fragments = argument.substr(equals + 1);
        // "a.tsv,b.tsv" has 11 characters: the first round takes 0 to 5, the second starts at 6,
        // finds no comma and takes the rest, and start 12 ends the loop. Because of "<=", an empty
        // list or a trailing comma still hands an empty name to ReadFragment.
        for (std::size_t start = 0; start <= fragments.size();) {
            const std::size_t comma = std::min(fragments.find(',', start), fragments.size());
            for (texttable::Entry& entry : texttable::ReadFragment(fragments.substr(start, comma - start), problems)) {
                entries.push_back(std::move(entry));
            }
            start = comma + 1;
        }
        for (const texttable::Problem& problem : problems) {
            std::fprintf(stderr, "qncodeguide: %s\n", texttable::Describe(problem).c_str());
            if (problem.line == 0) return 1;
        }
        // Plain string order, so a code ending in 10 comes before one ending in 9. The order in
        // which the fragments are named does not order the rows.
        std::sort(entries.begin(), entries.end(),
                  [](const texttable::Entry& a, const texttable::Entry& b) { return a.code < b.code; });
        tables += "\n#### " + argument.substr(0, equals) + "\n\n";
        tables += "| code | outcome | 简体中文 | 繁體中文 | English |\n|---|---|---|---|---|\n";
        for (const texttable::Entry& entry : entries) {
            tabled.insert(entry.code);
            const auto outcome = outcomes.find(entry.code);
            if (outcome == outcomes.end()) {
                std::fprintf(stderr, "qncodeguide: %s has no class in %s\n", entry.code.c_str(), argv[3]);
                classesFit = false;
                continue;
            }
            // Only the English text is searched. The row is still added, but it goes nowhere,
            // since the run now ends before anything is written.
            if (outcome->second == "may-have-been-received" &&
                entry.texts.english.find(kMayHaveReceived) == std::string::npos) {
                std::fprintf(stderr, "qncodeguide: the text of %s does not say that the bank %s\n",
                             entry.code.c_str(), kMayHaveReceived);
                classesFit = false;
            }
            tables += "| `" + entry.code + "` | " + kClassCells.at(outcome->second) + " | " +
                      Cell(entry.texts.simplified) + " | " + Cell(entry.texts.traditional) + " | " +
                      Cell(entry.texts.english) + " |\n";
        }
    }
    // Has to wait until all headings are done, because a code may be tabled under any of them.
    for (const auto& [code, outcome] : outcomes) {
        if (tabled.count(code) == 0) {
            std::fprintf(stderr, "qncodeguide: %s has a class in %s but is in no table\n", code.c_str(), argv[3]);
            classesFit = false;
        }
    }
    // Nothing has been opened for writing yet, so a failed run leaves an existing output file as
    // it was.
    if (!classesFit) return 1;
    tables += "\n";
    const std::string written = guide.substr(0, begin) + tables + guide.substr(end);

    // Opening empties the file. When output and input are the same, this works only because the
    // whole guide is already in memory.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << written;
    // Buffered text may fail only when it is written out, on a full disk for instance; flushing
    // first lets the check below see that, along with a failed open.
    out.flush();
    if (!out) {
        std::fprintf(stderr, "qncodeguide: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
