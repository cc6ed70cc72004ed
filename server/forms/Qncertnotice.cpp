/*
 * Turns the certificate lists in the store into one text for the operator. BuildCertNotice walks
 * kKinds in table order, so the lines follow that order, and ReadStoredList tells a list that is
 * not held from a real failure. Such a failure ends the whole notice as an empty string, dropping
 * lines already gathered.
 */
#include "server/forms/Qncertnotice.h"

#include "ebank/exception.h"
#include "ebank/list.h"
#include "ebank/string_util.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "server/forms/Qnbaseform.h"

namespace {

// The store's code for a name it holds no list of.
constexpr char kNoSuchList[] = "ET17004";
// "yyyymmdd" is cut at 4, 2 and 2; the day may come out empty.
constexpr std::size_t kShortestDate = 6;

struct NoticeKind {
    const char* list;
    const char* afterType;  // the text after the type; a dated line goes on with the date
    bool dated;
};

constexpr NoticeKind kKinds[] = {
    {"CERTINPERIOD", "UI12437", true},
    {"CERTPASSED", "UI12432", true},
    {"CERTPERIOD", "UI12436", false},
};

bool ReadStoredList(const std::string& name, ebank::List& list) {
    try {
        list = gPubInfoIntf->GetList(name);
        return true;
    } catch (const ebank::TException& failure) {
        const ebank::StringVector items = failure.GetErrors();
        // The code is matched as a prefix of the first item, so any text after it does not matter;
        // other failures travel on to BuildCertNotice.
        if (!items.empty() && items.front().rfind(kNoSuchList, 0) == 0) return false;
        throw;
    }
}

std::string Text(const char* code) { return TBaseForm::Translate(std::string(code)); }

}  // namespace

std::string BuildCertNotice() noexcept {
    try {
        if (gPubInfoIntf == nullptr) return std::string();
        std::string notice;
        for (const NoticeKind& kind : kKinds) {
            ebank::List list;
            if (!ReadStoredList(kind.list, list)) continue;
            for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
                const ebank::Row& row = list.GetRowRefConst(i);
                std::string line = Text("UI12430") + row.GetField("CERTNO").GetValue() + Text("UI12431") +
                                   ebank::StringTrim(row.GetField("CERTTYPE").GetValue()) + Text(kind.afterType);
                if (kind.dated) {
                    const std::string date = row.GetField("CERTENDDATE").GetValue();
                    // substr throws when it starts past the end, so a five-character date would
                    // cost the whole notice; with exactly six, substr(6, 2) is just empty.
                    if (date.size() < kShortestDate) continue;
                    line += date.substr(0, 4) + Text("UI12433") + date.substr(4, 2) + Text("UI12434") +
                            date.substr(6, 2) + Text("UI12435");
                }
                // The break goes before each line but the first, so the notice never ends with
                // one.
                notice += notice.empty() ? line : "\r\n" + line;
            }
        }
        return notice;
    } catch (...) {
        return std::string();
    }
}
