#pragma once
// Small readings both deliverables make the same way: a whole decimal
// number, a row's field, a value of the configuration store, whether a file
// is there.

#include <optional>
#include <string>

#include "ebank/row.h"

// The number when the whole text is one decimal integer (an optional '-',
// digits, nothing else) that fits an int; nothing otherwise.
std::optional<int> WholeDecimal(const std::string& text);

// The value of the row's field; "" when the row has none of that name.
std::string FieldOf(const ebank::Row& row, const char* name);

// A value of the deliverable's configuration store; "" when there is no store
// or it holds nothing of that name.
std::string StoreValue(const std::string& name);

// A regular file (or a link to one) at the path; false for "".
bool FileExists(const std::string& path);
