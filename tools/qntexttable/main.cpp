// qntexttable <output.xml> <fragment.tsv>...
// Builds an error or interface text table from its fragments. A code found
// in several fragments takes the texts of the first one named; the others are
// reported. Malformed lines are reported and left out; a fragment that
// cannot be read fails the run.

#include <cstdio>
#include <string>
#include <vector>

#include "ebank/exception.h"
#include "platform/whole_file_write.h"
#include "tools/qntexttable/text_table.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qntexttable <output.xml> <fragment.tsv>...\n");
        return 2;
    }
    const std::string output = argv[1];
    const std::vector<std::string> fragments(argv + 2, argv + argc);
    std::vector<texttable::Problem> problems;
    const auto entries = texttable::MergeFragments(fragments, problems);
    bool unreadable = false;
    for (const texttable::Problem& problem : problems) {
        std::fprintf(stderr, "qntexttable: %s\n", texttable::Describe(problem).c_str());
        unreadable = unreadable || problem.line == 0;
    }
    if (unreadable) return 1;
    try {
        if (!platform::WriteWholeFile(output, texttable::BuildTable(entries).ToString(), platform::kSharedFileMode)) {
            std::fprintf(stderr, "qntexttable: cannot write %s\n", output.c_str());
            return 1;
        }
    } catch (const ebank::TException& e) {
        std::fprintf(stderr, "qntexttable: %s\n", e.Message(", ", false).c_str());
        return 1;
    }
    return 0;
}
