#include "components/safecom/channel_failure.h"

#include <utility>

namespace safecom {

namespace {

// A detail is one line of the error text: line breaks inside it would make
// the caller read it as further codes.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

Failure::Failure(std::string code, std::vector<std::string> details) : code_(std::move(code)) {
    details_.reserve(details.size());
    for (auto& detail : details) details_.push_back(OneLine(std::move(detail)));
}

std::string Failure::Text() const {
    std::string text = code_;
    for (const auto& detail : details_) {
        text += "\r\n";
        text += detail;
    }
    return text;
}

}  // namespace safecom
