#pragma once
// A failure of the channel: one code of this component (or the bank's session
// code) and the lines that explain it, as the caller's error text shows them.

#include <exception>
#include <string>
#include <vector>

namespace safecom {

// ET16101 to ET16104, ET16114, ET16119: the request did not leave; ET16105
// to ET16107, ET16118, ET16120: the bank may have received it and no usable
// reply came. data/outcome-classes.tsv holds the class of every code.
namespace code {
inline constexpr const char kNoThreadContext[] = "ET16100";
inline constexpr const char kUnreachable[] = "ET16101";
inline constexpr const char kTimeout[] = "ET16102";
inline constexpr const char kTlsFailed[] = "ET16103";
inline constexpr const char kProxyRefused[] = "ET16104";
inline constexpr const char kHttpStatus[] = "ET16105";
inline constexpr const char kNotAMessage[] = "ET16106";
inline constexpr const char kConnectionClosed[] = "ET16107";
inline constexpr const char kNotInitialised[] = "ET16108";
inline constexpr const char kInitRowUnreadable[] = "ET16109";
inline constexpr const char kBadSetting[] = "ET16110";
inline constexpr const char kBankCaMissing[] = "ET16111";
inline constexpr const char kBadArgument[] = "ET16112";
inline constexpr const char kNotSupported[] = "ET16113";
inline constexpr const char kTransportFailed[] = "ET16114";
inline constexpr const char kClientCertUnusable[] = "ET16115";
inline constexpr const char kContextFailed[] = "ET16116";
inline constexpr const char kInternal[] = "ET16117";
inline constexpr const char kNoReplyInTime[] = "ET16118";
// Followed by the name of the field the bank's encoding cannot hold.
inline constexpr const char kNotInBankEncoding[] = "ET16119";
inline constexpr const char kReplyTooLarge[] = "ET16120";
// The bank's own code for a missing or expired session: the main program
// logs in again when it sees it.
inline constexpr const char kSessionExpired[] = "FRNF009";
}  // namespace code

class Failure : public std::exception {
public:
    explicit Failure(std::string code, std::vector<std::string> details = {});

    const std::string& Code() const { return code_; }
    const std::vector<std::string>& Details() const { return details_; }
    // The code and the details, one per line, joined by "\r\n".
    std::string Text() const;
    const char* what() const noexcept override { return code_.c_str(); }

private:
    std::string code_;
    std::vector<std::string> details_;
};

}  // namespace safecom
