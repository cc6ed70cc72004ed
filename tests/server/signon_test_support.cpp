/*
 * Prepares everything a sign-on window needs in order to run against scripted replies: folders and
 * key files, store values, the wrappers behind the program's globals, and a loaded settings file.
 * The scripted channel records what the window sends, and the bank key opens the sealed password
 * found there, so a test can follow a typed text through to the message. SetUp must run in its
 * written order, as the settings file can be saved and loaded only once the key file, the
 * decryption component and the core library are in place. TearDown clears the shared globals for
 * the next test.
 */
#include "tests/server/signon_test_support.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ebank/ebstream.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/Qnencrypted_file.h"
#include "server/Qnserver_globals.h"
#include "server/Qnsettings.h"
#include "components/password_envelope/crypto_primitives.h"
#include "components/password_envelope/key_wrap.h"
#include "components/password_envelope/password_envelope.h"

namespace signontest {

namespace {

// Looks up an exported function by name and casts it to the given type. Nothing checks the cast,
// so the type must match the module's declaration exactly.
template <typename Proc>
Proc Bound(platform::ModuleHandle module, const char* name) {
    auto proc = reinterpret_cast<Proc>(platform::ProcByName(module, name));
    EXPECT_NE(proc, nullptr) << name;
    return proc;
}

// Copies the bytes out, because they belong to the BIO and are gone once it is freed.
std::string MemoryText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Binary mode keeps line ends as they are on each platform, and an existing file is replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A certificate of that subject ("C=CN,O=...,CN=...") as PEM.
std::string CertificatePem(const std::string& subject) {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    X509* certificate = X509_new();
    // The field counts from zero: 2 means an X.509 version 3 certificate.
    X509_set_version(certificate, 2);
    X509_NAME* name = X509_get_subject_name(certificate);
    std::stringstream parts(subject);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const std::size_t equals = part.find('=');
        // "CN=demo" is split at the first equals sign into the type "CN" and the value "demo". The
        // first -1 lets the library measure the value, the second appends the entry so the order
        // of the subject is kept.
        X509_NAME_add_entry_by_txt(name, part.substr(0, equals).c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(part.c_str() + equals + 1), -1, -1, 0);
    }
    X509_set_issuer_name(certificate, name);
    // Offsets in seconds from now: valid at once and for one hour.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key.get());
    // Has to come last, since the signature covers all the fields set above.
    X509_sign(certificate, key.get(), EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    const std::string pem = MemoryText(bio);
    BIO_free(bio);
    X509_free(certificate);
    return pem;
}

}  // namespace

// --- scripted channel --------------------------------------------------------

ScriptedChannel& ScriptedChannel::Get() {
    static ScriptedChannel channel;
    return channel;
}

ScriptedChannel::ScriptedChannel() : module_(componenttest::LoadStaged(SIGNON_CHANNEL_MODULE)) {}

void ScriptedChannel::Reset() const { Bound<void (*)()>(module_, "SignonChannelReset")(); }

void ScriptedChannel::Reply(const std::string& action, const std::string& reply) const {
    Bound<void (*)(const char*, const char*)>(module_, "SignonChannelReply")(action.c_str(), reply.c_str());
}

void ScriptedChannel::Mode(int mode) const { Bound<void (*)(std::int32_t)>(module_, "SignonChannelMode")(mode); }

// Each record is an action, a bar and the text. Only the first bar separates, so later ones stay
// in the text: "QNCSTLST|a|b" gives "QNCSTLST" and "a|b".
std::vector<ScriptedChannel::Send> ScriptedChannel::Sent() const {
    const int count = Bound<int (*)()>(module_, "SignonChannelSentCount")();
    const auto sent = Bound<const char* (*)(int)>(module_, "SignonChannelSent");
    std::vector<Send> sends;
    for (int i = 0; i < count; ++i) {
        const std::string line = sent(i);
        const std::size_t bar = line.find('|');
        sends.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return sends;
}

std::vector<std::string> ScriptedChannel::SentOf(const std::string& action) const {
    std::vector<std::string> texts;
    for (const Send& send : Sent()) {
        if (send.action == action) texts.push_back(send.text);
    }
    return texts;
}

// The module hands back a pointer and a length, and the string is built from both, so it doesn't
// depend on a closing zero.
std::string ScriptedChannel::CertIndex() const {
    const char* index = nullptr;
    const std::uint32_t length = Bound<std::uint32_t (*)(const char**)>(module_, "SignonChannelCertIndex")(&index);
    return std::string(index, length);
}

int ScriptedChannel::Csp() const { return Bound<std::int32_t (*)()>(module_, "SignonChannelCsp")(); }

// --- bank key -----------------------------------------------------------------

BankKey::BankKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"), &EVP_PKEY_free) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_.get());
    publicPem_ = MemoryText(bio);
    BIO_free(bio);
}

// Undoes the sealing as the bank would: it unwraps the key block with the private key, splits it
// into session key and server random, and opens the password with these and the client random from
// the envelope. Each step needs the output of the one before, so the chain stops at the first
// failure. The fixed text returned then makes a comparison fail with a readable message.
std::string BankKey::Open(const std::string& text) const {
    envelope::PasswordEnvelope envelope;
    envelope::Bytes block;
    envelope::Bytes sessionKey;
    envelope::Bytes serverRandom;
    std::string password;
    if (!envelope::ParseEnvelope(text, envelope) ||
        !envelope::UnwrapKeyBlock(envelope::CryptoMode::Sm2, key_.get(), envelope.wrappedKey, block) ||
        !envelope::SplitKeyBlock(block, sessionKey, serverRandom) ||
        !envelope::OpenPassword(sessionKey, envelope.clientRandom, serverRandom, envelope.sealedPassword, password)) {
        return "<cannot open>";
    }
    return password;
}

// Sends a press and a release for each character. Going through UCS-4 keeps a character outside
// the basic plane in one event, where QString would hold it as two units. The key code is unknown
// on purpose of the event's text, which carries the character. sendEvent returns after the control
// has handled it, so events on the stack are fine.
void Type(QWidget* control, const QString& text) {
    for (const char32_t character : text.toUcs4()) {
        const QString one = QString::fromUcs4(&character, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(control, &release);
    }
}

void ForgetSignOnState() {
    for (std::string* shared : {&gCertIndex, &gCspCode, &gMachineInfo, &gLoginMachineInfo, &gFileCert}) shared->clear();
    gCoreConfigRow = ebank::Row();
    gSysCfgRow = ebank::Row();
    gServerList = ebank::List();
    gWhiteList = ebank::List();
}

// Gives the random as hex, or an empty text when the envelope can't be parsed.
std::string ClientRandomOf(const std::string& text) {
    envelope::PasswordEnvelope envelope;
    return envelope::ParseEnvelope(text, envelope) ? envelope::HexEncode(envelope.clientRandom) : std::string();
}

// --- window test ----------------------------------------------------------------

void SignonTest::SetUp() {
    StoreTest::SetUp();
    core().Reset();
    channel().Reset();
    // The reply to the key request carries a fixed server random, which a test can expect to find
    // in the opened key block.
    channel().Reply("SYGETKEY", std::string("<stream><status>AAAAAAA</status><PASSGUARD_SERVER_RANDOM>") +
                                    kServerRandom + "</PASSGUARD_SERVER_RANDOM></stream>");
    for (const char* folder : {"Bin", "SysData", "SysProp", "log"}) std::filesystem::create_directories(Root() + folder);
    WriteText(SysData() + "qn.key", std::string(kConfigPassword) + "\n");
    WriteText(SysData() + "BankSM2.pub", bankKey_.PublicPem());

    Store().SetField("ENVIRONMENT", ebank::Field("ENV.SYSDATA", SysData()));
    // The values a login normally leaves in the store, put there directly because no real bank
    // answers here.
    Store().SetValue("ENCRYPTPASSWD", ebank::Field("ENCRYPTPASSWD", "relogin-token"));
    Store().SetValue("NEEDUPDATEPASSWD", ebank::Field("NEEDUPDATEPASSWD", "0"));
    crypt_ = std::make_unique<CryptIntf>(componenttest::LoadStaged(CRYPT_MODULE));
    gCryptIntf = crypt_.get();
    channel_ = std::make_unique<SafeComIntf>(channel().Module());
    gSafeComIntf = channel_.get();
    crypto_ = std::make_unique<CerModuleIntf>(componenttest::LoadStaged(KAVROBANK_MODULE));
    gCerModuleIntf = crypto_.get();
    usbKeyHelper_ = std::make_unique<TUsbKeyHelper>(Bin());

    ASSERT_TRUE(com_.LoadCoreLibrary(core().Path()));
    gQnCom = &com_;
    // Scripted for LoadConfig below, which asks the core for these settings.
    core().Set("QnGetConfig.reply", "<stream><CertLogin>Y</CertLogin><LogFlag>Y</LogFlag></stream>");
    // Saved through the program's own function, so the file is encrypted with the qn.key written
    // above.
    SaveEncryptedFile(kSettingsFileName,
                      "<stream><Version>3</Version><ListionPort>9876</ListionPort><LastUserName></LastUserName>"
                      "<list name=\"Server\"><row><ServerName>demo</ServerName><Host>127.0.0.1:8443</Host></row>"
                      "</list><list name=\"WhiteList\"><row><ip>127.0.0.1</ip></row></list></stream>");
    LoadConfig(com_);
    gLogFolder = Root() + "log/";
    gLogFileName = MainLogFileName(LocalLogTime());
    // Clears what loading the settings left in the scripted core, so a test sees only the calls it
    // causes itself.
    core().Reset();
}

// The library is released while com_ is still reachable, then the globals are set to null, because
// the wrappers they point to end with this fixture.
void SignonTest::TearDown() {
    com_.ReleaseCoreLibrary();
    gQnCom = nullptr;
    gSafeComIntf = nullptr;
    gCerModuleIntf = nullptr;
    gCryptIntf = nullptr;
    usbKeyHelper_.reset();
    ForgetSignOnState();
    gLogFolder.clear();
    StoreTest::TearDown();
}

// Joins all files of the log folder. The order of the files isn't defined, so a test should look
// for a text and not rely on what comes before it.
std::string SignonTest::LogText() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "log")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

std::string SignonTest::SettingsText() const { return ReadEncryptedFile(SysData() + kSettingsFileName); }

// The section is the first four characters of the code, so "ED10318" is stored under "ED10". The
// texts add up over several calls, since the whole collection is handed to the store each time.
void SignonTest::SetCodeText(const std::string& code, const std::string& text) {
    errors_.SetValue(code.substr(0, 4), code, text);
    Store().SetIni("ERROR_DATA", errors_);
}

void SignonTest::WriteCloudCertificate(const std::string& subject, const std::string& keyBytes) {
    std::string pem = CertificatePem(subject);
    const std::string header = "-----BEGIN CERTIFICATE-----\n";
    const std::string footer = "-----END CERTIFICATE-----\n";
    // Cuts off the BEGIN and END lines, so the file holds only the base64 lines between them.
    WriteText(SysProp() + "cloudCer.cer", pem.substr(header.size(), pem.size() - header.size() - footer.size()));
    WriteText(SysProp() + "encryptKey.key", keyBytes);
}

// Each row needs four values in this order: customer number, name, group flag, login name. They go
// into the XML as they are, so they must not contain markup. No rows gives a successful reply with
// an empty list.
void SignonTest::ReplyCustomers(const std::vector<std::vector<std::string>>& rows) {
    std::string reply = "<stream><status>AAAAAAA</status><list name=\"CustList\">";
    for (const auto& row : rows) {
        reply += "<row><CustNo>" + row[0] + "</CustNo><CustName>" + row[1] + "</CustName><GroupFlag>" + row[2] +
                 "</GroupFlag><LoginName>" + row[3] + "</LoginName></row>";
    }
    channel().Reply("QNCSTLST", reply + "</list></stream>");
}

// Keeps the event loop running while it waits, so timers and queued signals go on working. Returns
// as soon as the condition holds, or false after ten seconds.
bool SignonTest::WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

}  // namespace signontest
