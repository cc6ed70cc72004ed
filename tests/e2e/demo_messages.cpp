/*
 * Builds request texts by filling an EBStream with fields and turning it into text. Requests with
 * plain fields go through Request, while the batch payment fills its stream itself because it also
 * carries a list. Nothing is checked here, so a test can build incomplete or over-long requests
 * and watch the core refuse them.
 */
#include "tests/e2e/demo_messages.h"

#include "ebank/ebstream.h"
#include "ebank/list.h"

namespace e2e {

std::string Request(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::EBStream request;
    for (const auto& [name, value] : fields) request.SetField(name, value);
    return request.ToString();
}

std::string BalanceQuery(const std::string& account) { return Request({{"action", "QNQRYBAL"}, {"acctNo", account}}); }

std::string DetailQuery() {
    return Request({{"action", "QNQRYDTL"}, {"acctNo", kAccount}, {"beginDate", "20240101"}, {"endDate", "20240131"}});
}

std::string Payment(const std::string& recName) {
    return Request({{"action", "QNPAYMNT"},
                    {"payAcct", kAccount},
                    {"recAcct", "6222020000000002"},
                    {"recName", recName},
                    {"amount", "100.00"}});
}

std::string BatchPayment() {
    ebank::EBStream request;
    request.SetField("action", "QNBATPAY");
    request.SetField("batchNo", "B20240001");
    ebank::List rows;
    rows.SetAttribute("name", "payList");
    for (const char* account : {"6222020000000002", "6222020000000003"}) {
        ebank::Row row;
        row.SetField(ebank::Field("recAcct", account));
        row.SetField(ebank::Field("recName", "样例制造有限公司"));
        row.SetField(ebank::Field("amount", "10.00"));
        // AddRow raises ET10101 for a row whose field names differ from those already in the list,
        // so both rows set the same three fields.
        rows.AddRow(row);
    }
    request.AddList(rows);
    return request.ToString();
}

}  // namespace e2e
