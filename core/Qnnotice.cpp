/*
 * Builds the certificate notice as text lines. ComposeCertNotice fetches its texts, then walks the
 * three lists row by row through a TCertNoticeSource, which keeps it independent of the store;
 * TStoredSource connects it to the store and the translator. Nothing is thrown to the caller: a
 * failure anywhere gives up the whole notice, not just one line.
 */
#include "core/Qnnotice.h"

#include <map>

#include "core/Qnconfig.h"
#include "ebank/exception.h"
#include "ebank/string_util.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Translateintf.h"

namespace {

// The store's code for a name it holds no list of.
constexpr char kNoSuchList[] = "ET17004";
// "yyyymmdd" is cut at 4, 2 and 2; the day may be empty, the month not cut short.
constexpr std::size_t kShortestCuttableDate = 6;

// All eight are fetched before any list is read, so a single text that cannot be had empties the
// notice, even if no line would use it.
constexpr const char* kTextCodes[] = {"UI12430", "UI12431", "UI12432", "UI12433",
                                      "UI12434", "UI12435", "UI12436", "UI12437"};

struct NoticeList {
    const char* name;
    const char* beforeDate;  // null for the list whose lines carry no date
};

// This order is the order of the lines in the notice.
constexpr NoticeList kLists[] = {
    {"CERTINPERIOD", "UI12437"},
    {"CERTPASSED", "UI12432"},
    {"CERTPERIOD", nullptr},
};

class TStoredSource : public TCertNoticeSource {
public:
    std::string Text(const std::string& code) override {
        if (gTranslateIntf == nullptr) throw ebank::TIOException("CF19001", "");
        return gTranslateIntf->Translate(code);
    }

    bool FindList(const std::string& name, ebank::List& list) override {
        try {
            list = ConfigStore().GetList(name);
            return true;
        } catch (const ebank::TIOException& failure) {
            const ebank::StringVector items = failure.GetErrors();
            // Compares the first seven characters, so an item with details after the code still
            // matches. Other store failures are rethrown and end in an empty notice.
            if (!items.empty() && items.front().compare(0, sizeof kNoSuchList - 1, kNoSuchList) == 0) return false;
            throw;
        }
    }
};

}  // namespace

std::string ComposeCertNotice(TCertNoticeSource& source) noexcept {
    try {
        std::map<std::string, std::string> texts;
        for (const char* code : kTextCodes) texts[code] = source.Text(code);

        std::string notice;
        for (const NoticeList& kind : kLists) {
            ebank::List list;
            if (!source.FindList(kind.name, list)) continue;
            for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
                const ebank::Row& row = list.GetRowRefConst(i);
                std::string line = texts["UI12430"] + row.GetField("CERTNO").GetValue() + texts["UI12431"] +
                                   ebank::StringTrim(row.GetField("CERTTYPE").GetValue());
                if (kind.beforeDate != nullptr) {
                    const std::string date = row.GetField("CERTENDDATE").GetValue();
                    // Drops the line begun above. "20240131" gives "2024", "01" and "31", and
                    // "202401" gives an empty day; with five characters substr(6, 2) would throw
                    // and cost the whole notice.
                    if (date.size() < kShortestCuttableDate) continue;
                    line += texts[kind.beforeDate] + date.substr(0, 4) + texts["UI12433"] + date.substr(4, 2) +
                            texts["UI12434"] + date.substr(6, 2) + texts["UI12435"];
                } else {
                    line += texts["UI12436"];
                }
                notice += notice.empty() ? line : "\r\n" + line;
            }
        }
        return notice;
    } catch (...) {
        return std::string();
    }
}

std::string ComposeStoredCertNotice() noexcept {
    TStoredSource source;
    return ComposeCertNotice(source);
}
