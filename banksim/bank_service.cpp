/*
 * Answers one bank message with another: Handle checks the signature, its freshness, the action,
 * the session and the user's signing duty in that order, then picks a handler by the action
 * string. A Context made for the call carries the request, the reply being filled, the session and
 * any key exchange already used, so handlers report by writing the reply's status field. Lasting
 * changes such as sessions, passwords and payments go through state_, while data_ is only read.
 * Password texts rest on an earlier SYGETKEY request, whose pair of randoms OpenPassword looks up
 * and uses up. Actions outside the built-in chain are answered from the transaction table.
 */
#include "banksim/bank_service.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "banksim/certificate_issuer.h"
#include "banksim/envelope_opener.h"
#include "banksim/file_util.h"
#include "banksim/password_hash.h"
#include "banksim/status_codes.h"
#include "ebank/list.h"
#include "components/password_envelope/password_envelope.h"
#include "kavrobank/sm_algorithms.h"

namespace banksim {

namespace {

// Goes out in LGNNEWFLAG when a login is refused because the certificate is past its grace days; a
// successful login sends "1" in the same field.
constexpr const char* kExpiredCertificateFlag = "EEEEEEE";

// InPeriod is still running but near its end, Passed has ended within the grace days, and Period
// is past them and refuses the login.
enum class CertificateState { Valid, InPeriod, Passed, Period };

// With certWarnDays 30 and certGraceDays 10, 31 days left is Valid, 30 down to 0 is InPeriod, -1
// down to -10 is Passed, and -11 is Period.
CertificateState StateOf(const CertificateRecord& certificate, const BankSettings& settings,
                         const std::string& today) {
    const int daysLeft = DaysBetween(today, certificate.endDate);
    // This test must precede the next one, since a certificate past its grace days also has fewer
    // than 0 days left and would come out as Passed.
    if (daysLeft < -settings.certGraceDays) return CertificateState::Period;
    if (daysLeft < 0) return CertificateState::Passed;
    if (daysLeft <= settings.certWarnDays) return CertificateState::InPeriod;
    return CertificateState::Valid;
}

ebank::Row MakeRow(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::Row row;
    for (const auto& [name, value] : fields) row.SetField(ebank::Field(name, value));
    return row;
}

// With no rows the list is still added under its name, which lets a reply show an empty list
// rather than none.
void AddList(ebank::EBStream& message, const std::string& name, const std::vector<ebank::Row>& rows) {
    ebank::List list;
    list.SetAttribute("name", name);
    for (const ebank::Row& row : rows) list.AddRow(row);
    message.AddList(list);
}

// The first row's value of a field of a list ("MaskField" carries the
// password-control texts this way).
std::string ListValue(const ebank::EBStream& message, const std::string& listName, const std::string& field) {
    if (!message.HasList(listName)) return std::string();
    const ebank::List& list = message.GetList(listName);
    // Row 0 exists only past this check. A missing list and an empty one both give an empty
    // string, which the callers report as a missing field.
    if (list.GetRowCount() == 0) return std::string();
    return list.GetRowRefConst(0).GetField(field).GetValue();
}

// A positive decimal with two places: digits, ".", two digits, not zero.
bool IsAmount(const std::string& text) {
    constexpr std::size_t kMaxWholeDigits = 15;
    const std::size_t dot = text.find('.');
    // "12.50" has its dot at 2 and size 5, so it passes; "1.5" is one character short, and ".50"
    // has no whole part.
    if (dot == std::string::npos || dot == 0 || dot > kMaxWholeDigits || text.size() != dot + 3) return false;
    bool nonZero = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == dot) continue;
        // Also catches a second dot, as in "1.2.", which has the right size but no digit at the
        // end. Leading zeros are accepted.
        if (text[i] < '0' || text[i] > '9') return false;
        nonZero = nonZero || text[i] != '0';
    }
    // "0.00" has the right shape and fails only here.
    return nonZero;
}

// The company's own reference: 1-32 letters, digits, "-" and "_".
bool IsClientRef(const std::string& text) {
    constexpr std::size_t kMaxLength = 32;
    // An empty reference is refused, so Payment, where it is optional, tests for empty before
    // calling.
    if (text.empty() || text.size() > kMaxLength) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// What a repeat must match: the whole request but its clientRef.
std::string Fingerprint(const ebank::EBStream& request) {
    // Works on a copy, since the payment itself still needs its clientRef. The reference is
    // blanked because state_.Pay receives it separately; a repeat with amount 10.01 instead of
    // 10.00 gives another digest.
    ebank::EBStream copy = request;
    copy.SetField("clientRef", "");
    return envelope::HexEncode(kavro::Sm3Digest(copy.ToString()));
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but white space ends here; without this, substr would be given npos and
    // throw.
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Lives for one Handle call and refers to that call's request and reply, so it must not be kept
// longer. What a handler writes through it lands directly in the reply Handle returns.
struct BankService::Context {
    const BankRequest& request;
    BankReply& reply;
    Session session;
    // The key exchange this request used up; its other texts may use it too.
    std::optional<std::pair<envelope::Bytes, envelope::Bytes>> exchange;

    // Returns void, so a handler can refuse and leave in one statement. A later call replaces the
    // status set by an earlier one.
    void SetStatus(const char* status) { reply.message.SetField("status", status); }
    std::string Field(const std::string& name) const { return request.message.GetValue(name); }
    // Sets the mandatory-field status when the field is empty.
    bool Require(const std::string& name) {
        // On false the status is already set, and the caller has only to return.
        if (!Field(name).empty()) return true;
        SetStatus(kStatusMissingField);
        return false;
    }
};

// The data, state and identity are held by reference and must outlive the service.
BankService::BankService(const BankData& data, BankState& state, const BankIdentity& identity)
    : data_(data), state_(state), identity_(identity), signatures_(identity) {}

bool BankService::Knows(const std::string& action) const {
    return IsBuiltInAction(action) || data_.transactions.count(action) > 0;
}

// Login, logout, key exchange, customer list and certificate issue are not named here, so they
// work without a session unless the table has an entry for them that asks for one.
bool BankService::NeedsSession(const std::string& action) const {
    if (action == "QNLOGSTA" || action == "QNCHGPWD" || action == "QNSYNFIL" || action == "QNQRYPAY") return true;
    auto it = data_.transactions.find(action);
    return it != data_.transactions.end() && it->second.needsSession;
}

BankReply BankService::Handle(const BankRequest& request) {
    BankReply reply;
    Context context{request, reply, Session(), std::nullopt};
    SignatureCheck signature;
    // One of the two headers is enough to start the check, so a certificate without a signature is
    // judged too. With neither, the state stays as SignatureCheck starts it.
    if (!request.certificate.empty() || !request.signature.empty())
        signature = signatures_.Check(request.certificate, request.signature,
                                      SignedBytes(request.time, request.nonce, request.body));
    reply.signature = signature.state;
    // The state is stored in the reply first because FreshnessRefusal takes it by reference and
    // may lower it to Invalid.
    if (const char* refusal = FreshnessRefusal(request, reply.signature)) {
        context.SetStatus(refusal);
        return reply;
    }

    // Must come before the dispatch below, which ends in a table lookup that throws for a name the
    // table lacks.
    if (!Knows(request.action)) {
        context.SetStatus(kStatusNotSupported);
        return reply;
    }
    // Looked up even for actions that need no session: a valid one names the user whose signing
    // duty applies, and Logout needs it to know what to end.
    reply.session = state_.FindSession(request.sessionToken, context.session);
    if (reply.session == SessionLookup::Valid) reply.userName = context.session.userName;
    if (NeedsSession(request.action) && reply.session != SessionLookup::Valid) {
        // The one refusal that changes the HTTP status; the others go out as 200 with the reason
        // in the status field.
        reply.httpStatus = 401;
        context.SetStatus(kStatusNoSession);
        return reply;
    }
    // A login is judged by the account it names, even if the request also carries another user's
    // valid session.
    if (request.action == "QNUSRLGN") reply.userName = context.Field("userName");
    // A good signature made with somebody else's certificate becomes Foreign. This has to run
    // before SignatureRefusal, which reads the changed state, and after userName is settled. The
    // certificate is dereferenced only when the state is Valid.
    if (reply.signature == SignatureState::Valid && !reply.userName.empty() &&
        !IsOneOfTheCertificates(*signature.certificate, CertificateNumbersOf(reply.userName)))
        reply.signature = SignatureState::Foreign;
    if (const char* refusal = SignatureRefusal(context)) {
        context.SetStatus(refusal);
        return reply;
    }

    const std::string& action = request.action;
    // Names in this chain win over a table entry of the same name. A new built-in action needs a
    // branch here, or it falls through to the table lookup at the end.
    if (action == "QNUSRLGN") Login(context);
    else if (action == "QNLOGOUT") Logout(context);
    else if (action == "QNLOGSTA") LoginStatus(context);
    else if (action == "QNCHGPWD") ChangePassword(context);
    else if (action == "QNCSTLST") CustomerList(context);
    else if (action == "SYGETKEY") KeyExchange(context);
    else if (action == "ESCERMNG") IssueCertificate(context);
    else if (action == "QNSYNFIL") SyncParameterFile(context);
    else if (action == "QNQRYPAY") PaymentQuery(context);
    else CompanyTransaction(context, data_.transactions.at(action));
    return reply;
}

// A verified signature covers the nonce and the time: a nonce seen before or
// a time far from the bank's refuses the request, whoever sent it.
const char* BankService::FreshnessRefusal(const BankRequest& request, SignatureState& signature) {
    // Without a verified signature the nonce and time prove nothing, so such requests are not
    // entered in the replay guard.
    if (signature != SignatureState::Valid) return nullptr;
    switch (replays_.Admit(request.nonce, request.time, static_cast<std::int64_t>(std::time(nullptr)), Clock::now())) {
        case Freshness::Fresh: return nullptr;
        // No refusal yet: the request goes on with an Invalid signature, and SignatureRefusal
        // turns it away only if the user has to sign.
        case Freshness::Malformed: signature = SignatureState::Invalid; return nullptr;
        case Freshness::Seen:
        // A guard that has no room refuses as if the nonce had been seen, rather than letting an
        // unrecorded one through.
        case Freshness::Full: return kStatusReplayed;
        case Freshness::TimeOff: return kStatusTimeOff;
    }
    return kStatusReplayed;
}

// The user whose record decides is the session's, or for a login the one
// named in it; requests of nobody in particular need no signature.
const char* BankService::SignatureRefusal(const Context& context) const {
    if (context.reply.userName.empty()) return nullptr;
    const std::optional<UserRecord> user = state_.FindUser(context.reply.userName);
    // An unknown user passes here, so that Login can answer with its own wrong-user status. With
    // needSign off, the signature state goes to the reply but does not refuse.
    if (!user || !user->needSign) return nullptr;
    switch (context.reply.signature) {
        case SignatureState::Valid: return nullptr;
        case SignatureState::Absent: return kStatusSignatureMissing;
        case SignatureState::Untrusted:
        case SignatureState::Foreign: return kStatusCertificateUntrusted;
        case SignatureState::Invalid: return kStatusSignatureInvalid;
    }
    return kStatusSignatureInvalid;
}

// The numbers of the certificates the bank holds for the user, as renewed by
// issues: a signature counts only with one of them.
std::vector<std::string> BankService::CertificateNumbersOf(const std::string& userName) const {
    std::vector<std::string> numbers;
    for (const CertificateRecord& certificate : state_.Certificates())
        if (certificate.userName == userName) numbers.push_back(certificate.certNo);
    return numbers;
}

// A key exchange serves one request: the first text that opens with it uses
// it up, and only the same request's other texts may use it again.
bool BankService::OpenPassword(Context& context, const std::string& text, std::string& password) {
    // Filled only when the pair came from state_, which tells the code below that it still has to
    // be used up.
    std::optional<std::pair<envelope::Bytes, envelope::Bytes>> looked;
    const ServerRandomLookup lookup = [&](const envelope::Bytes& clientRandom) -> std::optional<envelope::Bytes> {
        // Lets the second text of a password change open after the first has used up the pair in
        // state_.
        if (context.exchange && context.exchange->first == clientRandom) return context.exchange->second;
        std::optional<envelope::Bytes> serverRandom = state_.ServerRandomFor(clientRandom);
        if (serverRandom) looked.emplace(clientRandom, *serverRandom);
        return serverRandom;
    };
    switch (OpenPasswordText(identity_, lookup, text, password)) {
        case OpenResult::Opened:
            if (looked) {
                // Finding the pair and claiming it are separate steps, so the claim can fail
                // although the text opened. The password may already be filled in then, so callers
                // must go by the return value.
                if (!state_.UseKeyExchange(looked->first, looked->second)) {
                    context.SetStatus(kStatusKeyExchange);
                    return false;
                }
                context.exchange = std::move(looked);
            }
            return true;
        // A text that does not open leaves the key exchange unclaimed; only the Opened case above
        // uses it up.
        case OpenResult::UnknownExchange: context.SetStatus(kStatusKeyExchange); return false;
        case OpenResult::Malformed:
        case OpenResult::CannotOpen: context.SetStatus(kStatusPasswordText); return false;
    }
    return false;
}

// The certificate is judged after the password or token, so the certificate lists go only to a
// caller who has passed that check. The session starts last, once nothing can refuse the login any
// more.
void BankService::Login(Context& context) {
    const std::string userName = context.Field("userName");
    const std::optional<UserRecord> user = state_.FindUser(userName);
    if (!user) return context.SetStatus(kStatusWrongUser);
    // Also covers a login by relogin token, which does not go through CheckPassword.
    if (user->locked) return context.SetStatus(kStatusUserLocked);
    // cstId wins when both are filled; cstNo counts only if cstId is empty.
    const std::string customer = context.Field("cstId").empty() ? context.Field("cstNo") : context.Field("cstId");
    if (customer != user->cstNo || data_.customers.count(customer) == 0)
        return context.SetStatus(kStatusCustomerMismatch);

    const std::string passwordText = ListValue(context.request.message, "MaskField", "passWord");
    if (passwordText.empty()) return context.SetStatus(kStatusMissingField);
    std::string reloginToken;
    // The passWord field carries either a sealed password or the token that an earlier login
    // returned in encryptPswd.
    if (envelope::IsEnvelopeText(passwordText)) {
        std::string password;
        if (!OpenPassword(context, passwordText, password)) return;
        switch (state_.CheckPassword(userName, password)) {
            case PasswordOutcome::Accepted: break;
            case PasswordOutcome::Wrong: return context.SetStatus(kStatusWrongPassword);
            // The wrong attempt that brings on the lock is already answered as locked, not as a
            // wrong password.
            case PasswordOutcome::WrongNowLocked:
            case PasswordOutcome::Locked: return context.SetStatus(kStatusUserLocked);
        }
    } else if (state_.CheckReloginToken(passwordText, userName)) {
        // Kept so that the same token goes into the new session and reply instead of a fresh one.
        reloginToken = passwordText;
    } else {
        return context.SetStatus(kStatusReloginToken);
    }

    // The user's own certificate: the one that lasts longest.
    const std::string today = TodayDate();
    std::optional<CertificateRecord> own;
    for (const CertificateRecord& certificate : state_.Certificates()) {
        // End dates are compared as text, which gives date order only if they are written year
        // first with fixed widths. On a tie the earlier record stays.
        if (certificate.userName == userName && (!own || certificate.endDate > own->endDate)) own = certificate;
    }
    ebank::EBStream& reply = context.reply.message;
    // Added before the expiry check so that a refused login still tells the client which
    // certificates have ended.
    AddCertificateLists(context, customer);
    // A user with no certificate at all counts as Valid and can log in; the two date fields then
    // go out empty.
    const CertificateState ownState = own ? StateOf(*own, data_.settings, today) : CertificateState::Valid;
    if (ownState == CertificateState::Period) {
        reply.SetField("LGNNEWFLAG", kExpiredCertificateFlag);
        return context.SetStatus(kStatusCertificateExpired);
    }

    if (reloginToken.empty()) reloginToken = state_.IssueReloginToken(userName);
    // The session remembers the relogin token so that Logout can revoke it too.
    context.reply.sessionToken = state_.StartSession(Session{userName, customer, reloginToken});
    context.SetStatus(kStatusOk);
    reply.SetField("LGNNEWFLAG", "1");
    // "1" asks for attention in both cases that still let the user in: 5 days left with 30 warning
    // days, or ended but within the grace days.
    reply.SetField("stt", ownState == CertificateState::InPeriod || ownState == CertificateState::Passed ? "1" : "0");
    reply.SetField("certBeginDate", own ? own->beginDate : std::string());
    reply.SetField("certEndDate", own ? own->endDate : std::string());
    reply.SetField("isRetPswd", user->changePassword ? "1" : "0");
    reply.SetField("encryptPswd", reloginToken);
    AddParameterFileList(context);
}

// Every list goes out, empty or not, so the client never keeps an earlier
// login's rows.
void BankService::AddCertificateLists(Context& context, const std::string& customer) {
    const std::string today = TodayDate();
    std::vector<ebank::Row> inPeriod;
    std::vector<ebank::Row> passed;
    std::vector<ebank::Row> period;
    for (const CertificateRecord& certificate : state_.Certificates()) {
        // Selects by customer, not by user, so the lists also show certificates of the customer's
        // other users.
        if (certificate.cstNo != customer) continue;
        ebank::Row row = MakeRow({{"CERTNO", certificate.certNo},
                                  {"CERTTYPE", certificate.certType},
                                  {"CERTENDDATE", certificate.endDate}});
        switch (StateOf(certificate, data_.settings, today)) {
            case CertificateState::InPeriod: inPeriod.push_back(row); break;
            case CertificateState::Passed: passed.push_back(row); break;
            case CertificateState::Period: period.push_back(row); break;
            // A certificate with more days left than the warning span appears in none of the three
            // lists.
            case CertificateState::Valid: break;
        }
    }
    AddList(context.reply.message, "CERTINPERIOD", inPeriod);
    AddList(context.reply.message, "CERTPASSED", passed);
    AddList(context.reply.message, "CERTPERIOD", period);
}

void BankService::AddParameterFileList(Context& context) {
    std::vector<ebank::Row> rows;
    for (const ParameterFile& file : data_.parameterFiles) {
        std::string content;
        // An unreadable file is left out of the list and does not fail the login. Files are read
        // afresh here, so a changed one shows its new digest at the next login.
        if (!ReadWholeFile(data_.parameterFolder + "/" + file.fileName, content, kMaxDataFileBytes)) continue;
        rows.push_back(MakeRow({{"fileName", file.fileName},
                                {"version", file.version},
                                {"digest", envelope::HexEncode(kavro::Sm3Digest(content))}}));
    }
    AddList(context.reply.message, "QNLGSYSFILES", rows);
}

void BankService::Logout(Context& context) {
    // Without a valid session there is nothing to end and the answer is still OK, so a repeated
    // logout does no harm.
    if (context.reply.session == SessionLookup::Valid) {
        const std::string userName = context.Field("userName");
        if (!userName.empty() && userName != context.session.userName)
            return context.SetStatus(kStatusUserMismatch);
        state_.EndSession(context.request.sessionToken);
        // Ending the session alone would leave the token good for a new login. Sessions started
        // with the same token share it, so revoking it here takes it from them as well.
        state_.RevokeReloginToken(context.session.reloginToken);
    }
    context.SetStatus(kStatusOk);
}

void BankService::LoginStatus(Context& context) {
    const std::string userName = context.Field("userName");
    // Handle has already turned away requests without a valid session, so this only catches a
    // client that believes it is another user. An empty name is accepted.
    if (!userName.empty() && userName != context.session.userName) return context.SetStatus(kStatusUserMismatch);
    context.SetStatus(kStatusOk);
}

void BankService::ChangePassword(Context& context) {
    const std::string userName = context.Field("userName");
    if (!userName.empty() && userName != context.session.userName) return context.SetStatus(kStatusUserMismatch);
    const std::string oldText = ListValue(context.request.message, "MaskField", "oldPassWord");
    const std::string newText = ListValue(context.request.message, "MaskField", "newPassWord");
    if (oldText.empty() || newText.empty()) return context.SetStatus(kStatusMissingField);
    std::string oldPassword;
    std::string newPassword;
    // The old password is opened and checked before the new text is touched, so a failure here
    // says nothing about the new one.
    if (!OpenPassword(context, oldText, oldPassword)) return;
    switch (state_.CheckPassword(context.session.userName, oldPassword)) {
        case PasswordOutcome::Accepted: break;
        case PasswordOutcome::Wrong: return context.SetStatus(kStatusWrongOldPassword);
        case PasswordOutcome::WrongNowLocked:
        case PasswordOutcome::Locked: return context.SetStatus(kStatusUserLocked);
    }
    // May use the same key exchange as the old text, through the context. That exchange is spent
    // even if a later check refuses the change, so another try needs a new one.
    if (!OpenPassword(context, newText, newPassword)) return;
    const std::size_t length = envelope::PasswordLength(newPassword);
    // Both bounds are inclusive: with 6 and 12, lengths 5 and 13 are refused. The settings must
    // not be negative, since the cast would turn a minimum of -1 into a huge number that refuses
    // every password.
    if (length < static_cast<std::size_t>(data_.settings.minPasswordLength) ||
        length > static_cast<std::size_t>(data_.settings.maxPasswordLength))
        return context.SetStatus(kStatusNewPasswordLength);
    if (newPassword == oldPassword) return context.SetStatus(kStatusNewPasswordSame);
    if (!state_.SetPassword(context.session.userName, HashPassword(newPassword))) return context.SetStatus(kStatusInternal);
    context.SetStatus(kStatusOk);
}

void BankService::CustomerList(Context& context) {
    if (!context.Require("DN")) return;
    const std::string dn = Trimmed(context.Field("DN"));
    std::vector<ebank::Row> rows;
    std::set<std::pair<std::string, std::string>> seen;
    for (const CertificateRecord& certificate : state_.Certificates()) {
        // The DN is tested first, so only matching pairs enter the set. Two certificates of one
        // user at one customer give a single row.
        if (certificate.dn != dn || !seen.emplace(certificate.cstNo, certificate.userName).second) continue;
        // Throws if the customer is unknown, so the data must hold a customer for each
        // certificate's cstNo.
        const CustomerRecord& customer = data_.customers.at(certificate.cstNo);
        rows.push_back(MakeRow({{"CustNo", customer.custNo},
                                {"CustName", customer.custName},
                                {"GroupFlag", customer.groupFlag},
                                {"LoginName", certificate.userName}}));
    }
    context.SetStatus(rows.empty() ? kStatusUnknownSubject : kStatusOk);
    // Sent for an unknown subject too, then without rows.
    AddList(context.reply.message, "CustList", rows);
}

void BankService::KeyExchange(Context& context) {
    envelope::Bytes clientRandom;
    if (!envelope::ParseRandomHex(context.Field("PASSGUARD_CLIENT_RANDOM"), clientRandom))
        return context.SetStatus(kStatusClientRandom);
    const envelope::Bytes serverRandom = envelope::RandomBytes(envelope::kRandomSize);
    // Stored under the client random, which is how OpenPassword finds the server random when a
    // later request brings the password text.
    state_.RememberKeyExchange(clientRandom, serverRandom);
    context.SetStatus(kStatusOk);
    context.reply.message.SetField("PASSGUARD_SERVER_RANDOM", envelope::HexEncode(serverRandom));
}

void BankService::IssueCertificate(Context& context) {
    if (!context.Require("ORGNO") || !context.Require("DOWNCODE") || !context.Require("PKCS10")) return;
    const std::string orgNo = context.Field("ORGNO");
    const std::string downCode = context.Field("DOWNCODE");
    std::string dn;
    // Only looks the code up and fetches the subject stored with it. The code is used up after the
    // certificate exists, so a bad PKCS10 does not cost the user the code.
    switch (state_.FindDownloadCode(orgNo, downCode, dn)) {
        case DownloadCodeLookup::Available: break;
        case DownloadCodeLookup::Unknown: return context.SetStatus(kStatusUnknownDownloadCode);
        case DownloadCodeLookup::Used: return context.SetStatus(kStatusDownloadCodeUsed);
    }
    IssuedCertificate issued;
    switch (IssueCloudCertificate(identity_, context.Field("PKCS10"), dn, data_.settings.certValidDays, issued)) {
        case IssueResult::Issued: break;
        case IssueResult::BadRequest: return context.SetStatus(kStatusBadCertificateRequest);
        case IssueResult::Failed: return context.SetStatus(kStatusIssueFailed);
    }
    // May fail although the lookup succeeded, for instance if another request took the code
    // meanwhile; the certificate just made is then not handed out.
    if (!state_.UseDownloadCode(orgNo, downCode)) return context.SetStatus(kStatusDownloadCodeUsed);
    // Puts the new serial number into the records, which CertificateNumbersOf reads; without it,
    // signatures made with the new certificate would count as Foreign.
    if (!state_.RenewCertificates(dn, issued.serialHex, issued.beginDate, issued.endDate))
        return context.SetStatus(kStatusInternal);
    context.SetStatus(kStatusOk);
    context.reply.message.SetField("SIGNCERTPEM", issued.base64Body);
}

void BankService::SyncParameterFile(Context& context) {
    if (!context.Require("fileName")) return;
    const std::string fileName = context.Field("fileName");
    // The name must equal a listed file before it is joined to the folder path, so a request
    // cannot reach other files.
    const bool known = std::any_of(data_.parameterFiles.begin(), data_.parameterFiles.end(),
                                   [&](const ParameterFile& file) { return file.fileName == fileName; });
    if (!known) return context.SetStatus(kStatusUnknownParameterFile);
    std::string content;
    if (!ReadWholeFile(data_.parameterFolder + "/" + fileName, content, kMaxDataFileBytes))
        return context.SetStatus(kStatusParameterFileUnreadable);
    ebank::EBStream& reply = context.reply.message;
    context.SetStatus(kStatusOk);
    reply.SetField("fileName", fileName);
    // Taken over the raw content, not the Base64 text, so it can be compared with the digest in
    // the login's QNLGSYSFILES list.
    reply.SetField("digest", envelope::HexEncode(kavro::Sm3Digest(content)));
    reply.SetField("content", kavro::Base64Encode(content));
}

void BankService::PaymentQuery(Context& context) {
    if (!context.Require("clientRef")) return;
    const std::string clientRef = context.Field("clientRef");
    if (!IsClientRef(clientRef)) return context.SetStatus(kStatusClientRefFormat);
    const std::optional<ExecutedPayment> payment = state_.FindPayment(clientRef);
    if (!payment) return context.SetStatus(kStatusNoSuchPayment);
    // Reads the stored reply back into a message. The outer status tells whether the query worked,
    // while payStatus repeats the status the payment itself got.
    const ebank::EBStream first(payment->reply);
    ebank::EBStream& reply = context.reply.message;
    context.SetStatus(kStatusOk);
    reply.SetField("clientRef", clientRef);
    reply.SetField("payStatus", first.GetValue("status"));
    reply.SetField("transNo", first.GetValue("transNo"));
}

void BankService::CompanyTransaction(Context& context, const TransactionRecord& transaction) {
    for (const std::string& field : transaction.requiredFields) {
        if (!context.Require(field)) return;
    }
    for (const std::string& list : transaction.requiredLists) {
        // A required list without rows counts as missing.
        if (!context.request.message.HasList(list) || context.request.message.GetList(list).GetRowCount() == 0)
            return context.SetStatus(kStatusMissingField);
    }
    // Payments leave here because they need amount checks and protection against repeats; other
    // actions get the table's reply directly.
    if (IsPaymentAction(transaction.action)) return Payment(context, transaction);
    context.reply.message = TableReply(context, transaction);
}

// Amounts first, then the reference: a repeat of an executed reference gets
// the first reply, never a second execution.
void BankService::Payment(Context& context, const TransactionRecord& transaction) {
    const ebank::EBStream& request = context.request.message;
    const bool batch = transaction.action == "QNBATPAY";
    if (!batch) {
        if (!context.Require("amount")) return;
        if (!IsAmount(context.Field("amount"))) return context.SetStatus(kStatusAmount);
    } else {
        if (!context.Require("batchNo")) return;
        if (!request.HasList("payList") || request.GetList("payList").GetRowCount() == 0)
            return context.SetStatus(kStatusMissingField);
        const ebank::List& rows = request.GetList("payList");
        // The whole batch is checked before anything is executed, so one bad row refuses all of
        // them.
        for (std::size_t i = 0; i < rows.GetRowCount(); ++i) {
            const std::string amount = rows.GetRowRefConst(i).GetField("amount").GetValue();
            if (amount.empty()) return context.SetStatus(kStatusMissingField);
            if (!IsAmount(amount)) return context.SetStatus(kStatusAmount);
        }
    }
    const std::string clientRef = context.Field("clientRef");
    if (!clientRef.empty() && !IsClientRef(clientRef)) return context.SetStatus(kStatusClientRefFormat);

    // Without a reference the fingerprint is empty as well, and the batch number is passed only
    // for a batch. The reply is handed over as a callback because building it draws serial
    // numbers, which a repeat should not do. It captures locals by reference, so it is good only
    // during this call.
    PaymentResult result =
        state_.Pay(transaction.action, clientRef, clientRef.empty() ? std::string() : Fingerprint(request),
                   batch ? context.Field("batchNo") : std::string(), [&] {
                       ebank::EBStream reply = TableReply(context, transaction);
                       // Only a successful reply carries the reference back; one the table answers
                       // with another status goes out without it.
                       if (!clientRef.empty() && reply.GetValue("status") == kStatusOk)
                           reply.SetField("clientRef", clientRef);
                       return reply;
                   });
    switch (result.outcome) {
        case PaymentOutcome::Executed:
        case PaymentOutcome::Repeated:
        // For a repeat this is the reply of the first execution, with its serial numbers.
        case PaymentOutcome::Refused: context.reply.message = result.reply; return;
        // Reference "A1" sent first with 10.00 and then with 10.01 ends here, because the
        // fingerprints differ.
        case PaymentOutcome::OtherFields: return context.SetStatus(kStatusClientRefOtherFields);
        case PaymentOutcome::BatchRepeated: return context.SetStatus(kStatusBatchRepeated);
        case PaymentOutcome::NotKept: return context.SetStatus(kStatusInternal);
    }
}

ebank::EBStream BankService::TableReply(const Context& context, const TransactionRecord& transaction) {
    // A copy, so that filling it in leaves the table's template unchanged for the next request.
    ebank::EBStream reply = transaction.reply;
    for (const auto& [replyField, requestField] : transaction.echo) reply.SetField(replyField, context.Field(requestField));
    for (const std::string& field : transaction.serialFields) {
        const std::string serial = state_.NextSerial();
        if (serial.empty()) {
            // When no serial can be had, the half-filled reply is dropped and a new message with
            // only the status goes back.
            ebank::EBStream failure;
            failure.SetField("status", kStatusInternal);
            return failure;
        }
        // The template's own value serves as a prefix: "T" and serial "0007" give "T0007". It is
        // read from the template, so an echoed value in the same field is replaced, not extended.
        reply.SetField(field, transaction.reply.GetValue(field) + serial);
    }
    // A status written in the table stays, which lets an entry answer with a refusal; only an
    // empty one becomes OK.
    if (reply.GetValue("status").empty()) reply.SetField("status", kStatusOk);
    return reply;
}

}  // namespace banksim
