#pragma once
// Reading XML text into document objects. Each call returns true when the
// whole text was read into the target; the target may hold part of the text
// after a failure. Text is decoded as UTF-8 whatever its declaration names.

#include <string>
#include <vector>

#include "ebank/ebstream.h"
#include "ebank/field.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "ebank/list.h"
#include "ebank/row.h"

namespace ebank {

bool ParseEBStreamXml(const std::string& text, EBStream& target);
// A reply of the bank, which has acted on its request already: a shape that
// ParseEBStreamXml refuses is read with one working row, list and field
// reused throughout (losing a part), and attributes with a namespace prefix are left out; `dropped`
// describes each.
bool ParseBankReplyXml(const std::string& text, EBStream& target, std::vector<std::string>& dropped);
bool ParseFieldXml(const std::string& text, Field& target);
bool ParseListXml(const std::string& text, List& target);
bool ParseIniXml(const std::string& text, Ini& target);
bool ParseIniplusXml(const std::string& text, Iniplus& target);
#ifdef EBANK_MAIN_PROGRAM
bool ParseRowXml(const std::string& text, Row& target);
#endif

}  // namespace ebank
