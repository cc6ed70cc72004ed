#pragma once
// Writing document objects as XML text: the declaration, then the element
// tree. Each call returns true and sets the text, or returns false and
// leaves the text untouched (an invalid element or attribute name, or text
// XML cannot carry).

#include <string>

#include "ebank/ebstream.h"
#include "ebank/field.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "ebank/list.h"
#include "ebank/row.h"

namespace ebank {

bool WriteEBStreamXml(const EBStream& stream, std::string& text);
bool WriteFieldXml(const Field& field, std::string& text);
bool WriteRowXml(const Row& row, std::string& text);
bool WriteListXml(const List& list, std::string& text);
bool WriteIniXml(const Ini& ini, std::string& text);
bool WriteIniplusXml(const Iniplus& iniplus, std::string& text);

}  // namespace ebank
