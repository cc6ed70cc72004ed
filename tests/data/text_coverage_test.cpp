// Every code literal of the project's sources has a text in Simplified
// Chinese, Traditional Chinese and English in the fragments of data/.
// Run again after merging new code: `ctest -R TextCoverage`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tools/qntexttable/text_table.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = QN_SOURCE_DIR;
// Only these folders are scanned, so a new source folder must be added here or its codes go
// unchecked. The tests are not among them, so codes made up for a test need no texts.
const char* const kSourceFolders[] = {"platform",   "ebank", "kavrobank", "intf", "components",
                                      "core",       "banksim", "tools",   "server"};

struct Found {
    std::map<std::string, std::string> errorCodes;  // code -> first place
    std::map<std::string, std::string> uiCodes;
};

// The comparison is case-sensitive. Designer forms (.ui) are left out on purpose, as
// CollectSourceCodes reads them in another way.
bool IsCodeSource(const fs::path& path) {
    static const std::set<std::string> extensions = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
    return extensions.count(path.extension().string()) != 0;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int LineOf(const std::string& text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// text is a piece of fullText that starts at base. The codes are searched in the piece, but line
// numbers need the offset in the whole file.
void Collect(const std::string& text, std::size_t base, const std::string& fullText, const std::string& place,
             Found& found) {
    // Seven characters between word boundaries: the prefix, a digit, then four digits or capitals.
    // ED11A01 matches; EDITION does not, since its third character is no digit.
    static const std::regex errorCode(R"(\b(?:ED|ET|CF)[0-9][0-9A-Z]{4}\b)");
    static const std::regex uiCode(R"(\bUI[0-9]{5}\b)");
    // Comparing the pointer with &errorCode tells which pattern is running and so which map takes
    // its matches.
    for (auto* pair : {&errorCode, &uiCode}) {
        auto& into = pair == &errorCode ? found.errorCodes : found.uiCodes;
        for (std::sregex_iterator it(text.begin(), text.end(), *pair), end; it != end; ++it) {
            // For a literal at offset 100, a code right after the opening quote has position 1 and
            // so offset 101 in the file.
            const std::size_t offset = base + static_cast<std::size_t>(it->position());
            // emplace leaves an existing entry alone, so the first place seen is kept. Directory
            // order is unspecified, so that place may differ between machines, but the set of
            // codes does not.
            into.emplace(it->str(), place + ":" + std::to_string(LineOf(fullText, offset)));
        }
    }
}

// Code literals: inside string literals of C and C++ sources, anywhere in
// Qt Designer forms (their texts are the codes the windows translate).
Found CollectSourceCodes() {
    // An escape is taken as a pair, so \" does not end the literal, and a literal cannot run over
    // a line end.
    static const std::regex stringLiteral(R"("(?:[^"\\\n]|\\.)*")");
    Found found;
    for (const char* folder : kSourceFolders) {
        const fs::path root = kSourceRoot / folder;
        // An absent folder is skipped, because the recursive iterator would throw on it.
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& path = entry.path();
            const std::string place = fs::relative(path, kSourceRoot).string();
            // The text needs a name of its own: the regex iterators below keep pointing into it.
            const std::string text = ReadAll(path);
            if (path.extension() == ".ui") {
                Collect(text, 0, text, place, found);
            } else if (IsCodeSource(path)) {
                for (std::sregex_iterator it(text.begin(), text.end(), stringLiteral), end; it != end; ++it) {
                    Collect(it->str(), static_cast<std::size_t>(it->position()), text, place, found);
                }
            }
        }
    }
    return found;
}

std::vector<std::string> FragmentsOf(const std::string& folder) {
    std::vector<std::string> paths;
    // Subfolders are not searched, and a missing folder throws, which fails the calling test.
    for (const auto& entry : fs::directory_iterator(kSourceRoot / "data" / folder)) {
        if (entry.path().extension() == ".tsv") paths.push_back(entry.path().string());
    }
    // For a code in two fragments the first one wins, so sorting makes the winner and the reported
    // duplicate the same on every machine.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The codes that the fragments of data/<folder> give no texts, with where each
// was seen; "" when none is missing.
std::string MissingTexts(const std::map<std::string, std::string>& codes, const std::string& folder) {
    // The problems are dropped here; FragmentsAreWellFormedAndHoldEachCodeOnce reports them. A
    // code whose only line was rejected still shows up as missing.
    std::vector<texttable::Problem> problems;
    const auto texts = texttable::MergeFragments(FragmentsOf(folder), problems);
    std::string report;
    for (const auto& [code, place] : codes) {
        if (texts.count(code) == 0) report += "  " + code + "  (" + place + ")\n";
    }
    if (report.empty()) return report;
    return "codes without a text in all three languages; add them to data/" + folder + "/<module>.tsv:\n" + report;
}

std::string ProblemReport(const std::vector<texttable::Problem>& problems) {
    std::string report;
    for (const auto& problem : problems) report += "  " + texttable::Describe(problem) + "\n";
    return report;
}

TEST(TextCoverage, EveryErrorCodeOfTheSourcesHasItsTexts) {
    const std::string missing = MissingTexts(CollectSourceCodes().errorCodes, "error-texts");
    // One failure carries the whole list, so all missing codes can be added in one go.
    if (!missing.empty()) ADD_FAILURE() << missing;
}

TEST(TextCoverage, EveryInterfaceCodeOfTheSourcesHasItsTexts) {
    const std::string missing = MissingTexts(CollectSourceCodes().uiCodes, "ui-texts");
    if (!missing.empty()) ADD_FAILURE() << missing;
}

TEST(TextCoverage, FragmentsAreWellFormedAndHoldEachCodeOnce) {
    for (const char* folder : {"error-texts", "ui-texts"}) {
        std::vector<texttable::Problem> problems;
        const auto texts = texttable::MergeFragments(FragmentsOf(folder), problems);
        // Guards against a folder without usable fragments, which would otherwise pass with no
        // problems to report.
        EXPECT_FALSE(texts.empty()) << folder;
        const std::string report = ProblemReport(problems);
        if (!report.empty()) ADD_FAILURE() << "data/" << folder << ":\n" << report;
    }
}

TEST(TextCoverage, InterfaceTablesHoldOnlyInterfaceCodes) {
    std::vector<texttable::Problem> problems;
    for (const auto& [code, entry] : texttable::MergeFragments(FragmentsOf("ui-texts"), problems)) {
        // rfind with position 0 tests only the start of the code: 0 means that it begins with UI,
        // anything else that it does not.
        EXPECT_EQ(code.rfind("UI", 0), 0u) << code << " in " << entry.source;
    }
    for (const auto& [code, entry] : texttable::MergeFragments(FragmentsOf("error-texts"), problems)) {
        EXPECT_NE(code.rfind("UI", 0), 0u) << code << " in " << entry.source;
    }
}

}  // namespace
