#pragma once
// The company's demo transactions as its software sends them, and the demo
// operator of the bank's demo data.

#include <initializer_list>
#include <string>
#include <utility>

namespace e2e {

inline constexpr char kUser[] = "demo01";
inline constexpr char kPassword[] = "Demo1234";
inline constexpr char kCustomer[] = "C100001";
inline constexpr char kAccount[] = "6222020000000001";

// A request message of the given fields.
std::string Request(std::initializer_list<std::pair<const char*, std::string>> fields);

std::string BalanceQuery(const std::string& account = kAccount);
std::string DetailQuery();
std::string Payment(const std::string& recName = "示范贸易有限公司");
// Two rows in its list "payList".
std::string BatchPayment();

}  // namespace e2e
