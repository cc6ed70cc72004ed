#pragma once
// The certificate validity notice: one line per certificate of the stored
// lists "CERTINPERIOD", "CERTPASSED" and "CERTPERIOD", composed from eight
// interface texts in the operator's language.

#include <string>

#include "ebank/list.h"

// Where the notice takes its texts and lists from.
class TCertNoticeSource {
public:
    virtual ~TCertNoticeSource() = default;
    // The interface text of a code ("UI12430" ...).
    virtual std::string Text(const std::string& code) = 0;
    // The stored list of that name; false when none is stored.
    virtual bool FindList(const std::string& name, ebank::List& list) = 0;
};

// The notice, lines joined by "\r\n"; "" when there is nothing to say or a
// text, a list or a row cannot be read. A row of the two dated lists whose
// end date is too short to cut into year, month and day is left out; the
// other rows still make their lines.
std::string ComposeCertNotice(TCertNoticeSource& source) noexcept;

// The notice of the lists in the core's store, with the texts of its text wrapper.
std::string ComposeStoredCertNotice() noexcept;
