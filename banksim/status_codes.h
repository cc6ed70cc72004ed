#pragma once
// The reply statuses banksim gives. Each has its texts in
// data/error-texts/banksim.tsv.

namespace banksim {

inline constexpr const char* kStatusOk = "AAAAAAA";

inline constexpr const char* kStatusUnreadable = "ED00001";         // body is not a message (or not GBK)
inline constexpr const char* kStatusNoAction = "ED00002";           // neither header nor body names an action
inline constexpr const char* kStatusNotSupported = "ED00003";       // action unknown to the bank
inline constexpr const char* kStatusMissingField = "ED00004";       // a mandatory field or list is missing
inline constexpr const char* kStatusSignatureMissing = "ED00005";   // the user's record demands a signature
inline constexpr const char* kStatusSignatureInvalid = "ED00006";   // the signature does not verify
inline constexpr const char* kStatusCertificateUntrusted = "ED00007";  // not from BankCA, not valid now, or not the user's own
inline constexpr const char* kStatusNoSession = "ED00009";          // body of the HTTP 401 reply
inline constexpr const char* kStatusClientRandom = "ED00010";       // SYGETKEY random malformed
inline constexpr const char* kStatusPasswordText = "ED00011";       // password text cannot be opened
inline constexpr const char* kStatusKeyExchange = "ED00012";        // Rc unknown, expired or used up
inline constexpr const char* kStatusReplayed = "ED00013";           // the signed request's nonce was seen
inline constexpr const char* kStatusTimeOff = "ED00014";            // X-Qn-Time more than 300 s from the bank's
inline constexpr const char* kStatusAmount = "ED00020";             // not a positive decimal with two places
inline constexpr const char* kStatusClientRefOtherFields = "ED00021";  // clientRef executed with other fields
inline constexpr const char* kStatusNoSuchPayment = "ED00022";      // QNQRYPAY: no payment with that clientRef
inline constexpr const char* kStatusBatchRepeated = "ED00023";      // the batchNo was paid before
inline constexpr const char* kStatusClientRefFormat = "ED00024";    // clientRef not 1-32 letters, digits, "-", "_"
inline constexpr const char* kStatusReloginToken = "ED00064";       // relogin token not valid for the user
inline constexpr const char* kStatusCustomerMismatch = "ED00065";   // customer unknown or not the user's
inline constexpr const char* kStatusWrongUser = "ED00066";          // fixed by the client
inline constexpr const char* kStatusWrongPassword = "ED00067";
inline constexpr const char* kStatusUserLocked = "ED00068";
inline constexpr const char* kStatusCertificateExpired = "ED00069";  // with LGNNEWFLAG "EEEEEEE"
inline constexpr const char* kStatusWrongOldPassword = "ED00070";
inline constexpr const char* kStatusNewPasswordLength = "ED00071";
inline constexpr const char* kStatusNewPasswordSame = "ED00072";
inline constexpr const char* kStatusUserMismatch = "ED00073";       // userName is not the session's user
inline constexpr const char* kStatusUnknownDownloadCode = "ED00080";
inline constexpr const char* kStatusDownloadCodeUsed = "ED00081";
inline constexpr const char* kStatusBadCertificateRequest = "ED00082";
inline constexpr const char* kStatusIssueFailed = "ED00083";
inline constexpr const char* kStatusUnknownSubject = "ED00084";
inline constexpr const char* kStatusUnknownParameterFile = "ED00090";
inline constexpr const char* kStatusParameterFileUnreadable = "ED00091";
inline constexpr const char* kStatusInternal = "ED00099";

}  // namespace banksim
