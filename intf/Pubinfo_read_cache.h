#pragma once
// Documents read from the configuration store, kept per thread beside the
// text they were read from. The store hands documents out as text, and the
// same text always reads into the same document, so a kept document is given
// out again only while the store's text for it is byte for byte the same: an
// entry replaced by a synchronisation, QnSetConfig or a reload shows as other
// text and is read afresh. A text that does not read raises what the
// document's text constructor raises, and nothing is kept.

#include <string>

#include "ebank/ini.h"
#include "ebank/list.h"

// The rows of an Iniplus section, as GetIniplusList's text.
ebank::List ReadIniplusListText(const std::string& iniplusName, const std::string& section, std::string text);
// An Ini document, as GetIni's text.
ebank::Ini ReadIniText(const std::string& name, std::string text);
