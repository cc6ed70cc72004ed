#pragma once
// The status reply the program writes by itself: a message labelled "GB2312"
// with the fields "status" and "statusText".

#include <string>

// The message with "status" = the first 7 characters of the status and the
// given text.
std::string StatusReplyText(const std::string& status, const std::string& statusText);

// The text of an error item ("ED11306 amount") in the current language, as
// the error component gives it for status replies. Without a usable error
// component the item stands for its own text.
std::string StatusTextOf(const std::string& errorItem);
