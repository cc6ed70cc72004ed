#pragma once
// Text tables of the installation: error texts and interface texts, kept as
// tab-separated fragments (code, Simplified Chinese, Traditional Chinese,
// English; one line per code) and staged as the configuration document the
// text components read (one section per code, one field per language code).

#include <map>
#include <string>
#include <vector>

#include "ebank/ini.h"

namespace texttable {

struct Texts {
    std::string simplified;   // field "GBK"
    std::string traditional;  // field "BIG5"
    std::string english;      // field "ENG"
};

struct Entry {
    std::string code;
    Texts texts;
    std::string source;  // fragment file
    int line = 0;
};

struct Problem {
    std::string source;
    int line = 0;  // 0: the whole file
    std::string what;
};

// Seven capital letters or digits, starting with a letter ("ED12035", "AAAAAAA").
bool IsCode(const std::string& text);

// The entries of one fragment. Empty lines are skipped; a line without four
// fields, with a malformed code or with an empty text is reported and skipped.
std::vector<Entry> ReadFragment(const std::string& path, std::vector<Problem>& problems);

// All entries of the fragments by code. The first fragment that holds a code
// gives its texts; every further occurrence is reported as a duplicate.
std::map<std::string, Entry> MergeFragments(const std::vector<std::string>& paths, std::vector<Problem>& problems);

// The table as the text components read it.
ebank::Ini BuildTable(const std::map<std::string, Entry>& entries);

// "source:line: what" for messages.
std::string Describe(const Problem& problem);

}  // namespace texttable
