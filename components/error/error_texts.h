#pragma once
// The texts of error texts, as the lookups answer them (see error_api.h).

#include <string>

#include "components/common/store_reader.h"

namespace errortext {

// Answers every item of the error text; never throws for its content.
std::string DescribeErrors(const component::StoreReader& store, const std::string& errorText, bool withCodes);

}  // namespace errortext
