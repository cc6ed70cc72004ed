/*
 * Brings the local parameter files in line with the bank's in two passes. The constructor checks
 * the folders, binds the components and reads the password; Run then merges both lists into one
 * set of wanted files, skips those whose decrypted local copy has the listed digest, and fetches
 * the others into memory. Only when all of them have passed their checks does the second pass
 * encrypt them into the target folder. Failures travel as exceptions, so the first one ends the
 * run.
 */
#include "components/syncpara/parameter_sync.h"

#include "components/common/call_convention.h"
#include "components/syncpara/sync_codes.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/list.h"
#include "kavrobank/sm_algorithms.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace syncpara {

using component::Failure;

namespace {

// Names must match exactly, including case. They are appended to folder paths as they stand, so an
// entry here must stay a bare file name.
constexpr std::array<const char*, 4> kAcceptedNames = {"LANGUAGEDATA.XML", "ERRORDATA.XML", "TRANSCFG.XML",
                                                       "TRANSFRQ.XML"};
constexpr char kSyncAction[] = "QNSYNFIL";
constexpr char kSuccess[] = "AAAAAAA";
constexpr char kPasswordFile[] = "qn.key";

std::string Folder(const std::string& text) {
    std::error_code ec;
    // The error_code overload reports an unreadable path as "not a directory" instead of throwing
    // its own exception. The result ends in one added slash if needed: "/a" becomes "/a/", ready
    // for a file name.
    if (text.empty() || !std::filesystem::is_directory(text, ec)) throw Failure(code::kFolderUnusable, {text});
    return text.back() == '/' ? text : text + "/";
}

platform::ModuleHandle StoredHandle(const ConfigStore& store, const char* name, const char* missingCode) {
    platform::ModuleHandle handle = store.Handle(name);
    if (handle == nullptr) throw Failure(missingCode, {name});
    return handle;
}

std::string ReadPassword(const ConfigStore& store) {
    const auto sysData = store.FieldValue("ENVIRONMENT", "ENV.SYSDATA");
    if (!sysData || sysData->empty()) throw Failure(code::kPasswordUnreadable, {"ENV.SYSDATA"});
    std::string path = *sysData;
    if (path.back() != '/') path += '/';
    path += kPasswordFile;
    std::ifstream in(path, std::ios::binary);
    std::string password((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only trailing blanks and line ends go, such as an editor's last newline: "k1 \r\n" gives
    // "k1", while " k1" keeps its leading space.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r' || password.back() == ' ')) {
        password.pop_back();
    }
    // A file that could not be opened has its fail bit set and ends as an empty password, refused
    // below.
    if (!in.good() && !in.eof()) password.clear();
    if (password.empty()) throw Failure(code::kPasswordUnreadable, {path});
    return password;
}

ebank::List ReadList(const std::string& xml) {
    try {
        return ebank::List(xml);
    } catch (const ebank::TException&) {
        throw Failure(code::kFileListUnreadable);
    }
}

std::string RowValue(const ebank::Row& row, const char* name) { return row.GetField(name).GetValue(); }

bool SameDigest(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        // The unsigned char parameter matters: std::tolower is undefined for negative values other
        // than EOF.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(a);
    lower(b);
    return a == b;
}

// Base64 content may arrive wrapped over several lines; the breaks are removed before decoding.
std::string WithoutBlanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') out += c;
    }
    return out;
}

}  // namespace

bool IsAcceptedFileName(const std::string& name) {
    return std::find(kAcceptedNames.begin(), kAcceptedNames.end(), name) != kAcceptedNames.end();
}

std::string Sm3Hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string digest = kavro::Sm3Digest(bytes);
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (unsigned char c : digest) {
        // High half first: byte 0xAB gives index 10, then 11, so "ab". A signed char could yield a
        // negative index.
        hex += kHex[c >> 4];
        hex += kHex[c & 0x0f];
    }
    return hex;
}

// Members are built in the order the class declares them. store_ must stay ahead of cipher_ and
// bank_, whose handles come out of it; password_ is declared before store_, so it is filled in the
// body, when the store is ready.
ParameterSync::ParameterSync(platform::ModuleHandle pubInfo, const std::string& folder,
                             const std::string& compareFolder)
    : folder_(Folder(folder)),
      compareFolder_(Folder(compareFolder)),
      store_(pubInfo),
      cipher_(StoredHandle(store_, "HANDLE_CRYPT", code::kCryptUnusable)),
      bank_(StoredHandle(store_, "HANDLE_SAFECOM", code::kChannelUnusable)) {
    password_ = ReadPassword(store_);
}

// OPENSSL_cleanse is used because a plain memset just before the string is freed may be optimised
// away.
ParameterSync::~ParameterSync() { OPENSSL_cleanse(password_.data(), password_.size()); }

void ParameterSync::Run(const std::string& fileList, const std::string& forcedList) {
    std::vector<Fetched> fetched;
    for (const Wanted& file : ReadWanted(fileList, forcedList)) {
        if (!file.forced && IsUpToDate(file)) continue;
        fetched.push_back(Fetch(file.name));
    }
    // A failed write stops here; files already replaced in this loop stay replaced.
    for (const Fetched& file : fetched) Replace(file);
}

std::vector<ParameterSync::Wanted> ParameterSync::ReadWanted(const std::string& fileList,
                                                             const std::string& forcedList) const {
    std::vector<Wanted> wanted;
    // Finds or adds the entry for a name, so a repeated file is fetched once and its last digest
    // counts. The reference points into the vector and is good only until the next call; use it at
    // once.
    auto entry = [&](const std::string& name) -> Wanted& {
        // A name is checked before anything is fetched: the whole list is
        // refused for one unknown name.
        if (!IsAcceptedFileName(name)) throw Failure(code::kFileNameRefused, {name});
        auto it = std::find_if(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.name == name; });
        if (it != wanted.end()) return *it;
        wanted.push_back(Wanted{name, "", false});
        return wanted.back();
    };
    const ebank::List files = ReadList(fileList);
    for (std::size_t i = 0; i < files.GetRowCount(); ++i) {
        const ebank::Row& row = files.GetRowRefConst(i);
        entry(RowValue(row, "fileName")).digest = RowValue(row, "digest");
    }
    if (!forcedList.empty()) {
        const ebank::List forced = ReadList(forcedList);
        for (std::size_t i = 0; i < forced.GetRowCount(); ++i) {
            // A name found only in this list gets an entry with an empty digest, and the flag
            // alone has it fetched.
            entry(RowValue(forced.GetRowRefConst(i), "fileName")).forced = true;
        }
    }
    return wanted;
}

bool ParameterSync::IsUpToDate(const Wanted& file) const {
    // Without a digest there is nothing to compare, so the file is fetched. A local copy that is
    // missing or does not decrypt leads to the same answer below.
    if (file.digest.empty()) return false;
    const auto plain = cipher_.Decrypt(compareFolder_ + file.name, password_);
    return plain && SameDigest(Sm3Hex(*plain), file.digest);
}

ParameterSync::Fetched ParameterSync::Fetch(const std::string& name) const {
    ebank::EBStream request;
    request.SetField("action", kSyncAction);
    request.SetField("fileName", name);
    request.SetEncoding("GBK");
    const std::string replyText = bank_.Send(kSyncAction, request.ToString(), name);

    std::string status, replyName, digest, content;
    try {
        const ebank::EBStream reply(replyText);
        status = reply.GetValue("status");
        replyName = reply.GetValue("fileName");
        digest = reply.GetValue("digest");
        content = reply.GetValue("content");
    } catch (const ebank::TException&) {
        throw Failure(code::kReplyUnusable, {name});
    }
    if (status != kSuccess) throw Failure(code::kBankRefused, {name, status});

    Fetched file{name, ""};
    // The reply must be for the file asked for. A zero byte is refused because the cipher takes
    // the text as a C string: "ab", zero, "cd" would be stored as "ab".
    if (replyName != name || digest.empty() || !kavro::Base64Decode(WithoutBlanks(content), file.plain) ||
        file.plain.find('\0') != std::string::npos) {
        throw Failure(code::kReplyUnusable, {name});
    }
    // Compared with the reply's own digest, since a file wanted only through the forced list has
    // no other.
    if (!SameDigest(Sm3Hex(file.plain), digest)) throw Failure(code::kDigestMismatch, {name});
    return file;
}

void ParameterSync::Replace(const Fetched& file) const {
    // The cipher writes the whole file beside the target and renames it
    // over: a reader sees the old file or the new one, never a part.
    if (!cipher_.Encrypt(folder_ + file.name, password_, file.plain)) throw Failure(code::kWriteFailed, {file.name});
}

}  // namespace syncpara
