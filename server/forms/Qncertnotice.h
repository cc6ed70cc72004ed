#pragma once
// The certificate validity notice the sign-on window shows after a login:
// one line per certificate of the lists "CERTINPERIOD", "CERTPASSED" and
// "CERTPERIOD" that the core stored, in the operator's language.

#include <string>

// The lines joined by "\r\n"; "" when there is nothing to say or the store
// cannot be read. A list the store does not hold has no lines, and a row of
// a dated list whose end date is too short to cut into year, month and day
// is left out, as the core's own notice does.
std::string BuildCertNotice() noexcept;
