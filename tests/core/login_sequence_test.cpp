// The login request, what the login stores of the bank's reply, the
// certificate notice in the log, and the reload of the synchronised files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Qncoreapi.h"
#include "core/Qnlogin.h"
#include "core/Qnutils.h"
#include "ebank/iniplus.h"
#include "intf/Cryptintf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Translateintf.h"
#include "tests/core/core_api_test_support.h"

namespace {

using coreapi_test::Answer;
using coreapi_test::CoreApiTest;
using ebank_test::RaisedCodes;

// Checks what a login sends, what it keeps of the bank's reply, and how the four synchronised
// files are reloaded. The login tests script the host, call Login, and then look at the recorded
// request, the log or the stored values. SysPropReload extends that fixture: it encrypts four good
// files once, copies them into the working folder for each case, spoils one and calls LoadSysProp
// directly. As the reload goes file by file, the markers left in the store show how far it came.
// The interface globals point to objects the fixtures own, so each TearDown clears its global
// first.
ebank::List CertList(const std::string& name, const std::string& number, const std::string& endDate) {
    ebank::List list;
    list.SetAttribute("name", name);
    list.AddRow(ebank_test::MakeRow({{"CERTNO", number}, {"CERTTYPE", "SM2"}, {"CERTENDDATE", endDate}}));
    return list;
}

class LoginSequence : public CoreApiTest {
protected:
    void SetUp() override {
        CoreApiTest::SetUp();
        platform::ModuleHandle module = componenttest::LoadStaged(TRANSLATE_MODULE);
        ASSERT_NE(module, nullptr);
        // The wrapper is initialised before the global points to it, so code that goes through
        // gTranslateIntf finds it ready.
        translate_ = std::make_unique<TranslateIntf>(module);
        translate_->Init(pubInfo_);
        gTranslateIntf = translate_.get();
        SetLanguage("English");
        ebank::Ini texts;
        for (const char* code : {"UI12430", "UI12431", "UI12432", "UI12433", "UI12434", "UI12435", "UI12436",
                                 "UI12437"}) {
            // Each text is its own code in brackets, under the ENG column that goes with the
            // language set above. UI12430 reads "[UI12430]", so a composed notice shows which text
            // was used at which place.
            texts.SetValue(code, "ENG", std::string("[") + code + "]");
        }
        store_.SetIni("LANGUAGE_DATA", texts);
    }
    void TearDown() override {
        gTranslateIntf = nullptr;
        CoreApiTest::TearDown();
    }

    // The bank answers the login with this reply.
    void AnswerWith(ebank::EBStream reply) {
        // The reply is turned into text now and captured by value, because the host answers later,
        // when this parameter no longer exists.
        const std::string text = reply.ToString();
        host.answer = [text](const ebank::EBStream&) { return Answer{true, text}; };
    }

    // Reading a name that is not stored throws. Turning that into "<absent>" lets a comparison
    // fail with a readable value instead of ending the test with an exception.
    std::string Stored(const char* name) {
        try {
            return store_.GetValue(name);
        } catch (const ebank::TException&) {
            return "<absent>";
        }
    }

    std::unique_ptr<TranslateIntf> translate_;
};

TEST_F(LoginSequence, RequestCarriesTheMarkedPasswordAndTheLogShowsNone) {
    // Both modes send the same fields and mark the password field. They differ in the MaskField
    // list itself, which carries the encrypted mark for "login" but not for "reLogin".
    for (const char* mode : {"login", "reLogin"}) {
        SCOPED_TRACE(mode);
        // The scripted bank refuses every login; the request is what counts here.
        ASSERT_EQ(Login("demo01", "QG1:0011:secret-text", mode).text, "ED00067");
        // Requests pile up over the rounds, so the last one belongs to the current mode.
        const ebank::EBStream request(host.Requests().back());
        EXPECT_EQ(request.GetValue("action"), "QNUSRLGN");
        EXPECT_EQ(request.GetValue("ClientVer"), "2.0.1");
        EXPECT_EQ(request.GetValue("LGNNEWFLAG"), "1");
        EXPECT_EQ(request.GetValue("ComputerID"), "PC-01");
        EXPECT_EQ(request.GetValue("cstNo"), "C100001");
        EXPECT_EQ(request.GetValue("fileCert"), "1");
        ASSERT_TRUE(request.HasList("MaskField"));
        ebank::List mask = request.GetList("MaskField");
        ASSERT_EQ(mask.GetRowCount(), 1u);
        ebank::Field password = mask.GetRowRefConst(0).GetField("passWord");
        EXPECT_EQ(password.GetValue(), "QG1:0011:secret-text");
        EXPECT_EQ(password.GetAttribute("encrypted"), "y");
        EXPECT_EQ(mask.GetAttribute("encrypted"), std::string(mode) == "login" ? "y" : "");
        EXPECT_TRUE(request.HasList("userDataList"));
    }
    // One log covers both rounds. The password must show as asterisks, and neither its text nor
    // the word "encrypted" may appear, so the marking is kept out of the log too.
    const std::string text = log->Text();
    EXPECT_NE(text.find("<passWord>******</passWord>"), std::string::npos);
    EXPECT_EQ(text.find("secret-text"), std::string::npos);
    EXPECT_EQ(text.find("encrypted"), std::string::npos);
}

// One bank reply and what must follow from it. The last three members are the stored values after
// the login: "old" means the value was left alone, while an empty string means it was overwritten
// with nothing.
struct ReplyCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> fields;
    bool withPassedList;
    int result;
    std::string errBuf;
    std::string needUpdate;
    std::string passwordChange;
    std::string token;
};

// A refused reply, or one without a status, leaves all three values alone. With status AAAAAAA
// they are written before the login goes on, so they change even though both such cases end with
// ED11105. There stt "0" becomes NEEDUPDATE "0", isRetPswd "1" becomes NEEDUPDATEPASSWD "1" and
// its absence "0", and a missing encryptPswd empties ENCRYPTPASSWD.
TEST_F(LoginSequence, ReplyDecidesWhatIsStored) {
    const ReplyCase cases[] = {
        {"refused status fails the login and keeps the earlier values",
         {{"status", "ED00067"}, {"stt", "1"}, {"encryptPswd", "tok-1"}, {"certEndDate", "20261231"}},
         false, 0, "ED00067", "old", "old", "old"},
        {"reply without a status", {{"stt", "1"}, {"encryptPswd", "tok-1"}}, false, 0, "ED11115", "old", "old", "old"},
        {"password change due", {{"status", "AAAAAAA"}, {"isRetPswd", "1"}}, false, 0, "ED11105", "", "1", ""},
        {"expired certificates",
         {{"status", "ED00069"}, {"LGNNEWFLAG", "EEEEEEE"}, {"stt", "1"}, {"encryptPswd", "tok-2"}},
         true, 0, "ED11111", "old", "old", "old"},
        {"success without parameter files", {{"status", "AAAAAAA"}, {"stt", "0"}}, false, 0, "ED11105", "0", "0",
         ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case; otherwise values written by an earlier reply could pass for
        // untouched ones.
        for (const char* name : {"NEEDUPDATE", "NEEDUPDATEPASSWD", "ENCRYPTPASSWD"}) {
            store_.SetValue(name, ebank::Field("Key", "old"));
        }
        ebank::EBStream reply;
        for (const auto& [name, value] : c.fields) reply.SetField(name, value);
        if (c.withPassedList) {
            // The case name is part of the certificate number, so the list read back below can
            // only come from this reply. It is stored although the login fails with ED11111.
            ebank::List passed = CertList("CERTPASSED", "P-" + std::string(c.name), "20250101");
            reply.AddList(passed);
        }
        AnswerWith(reply);
        const engine_test::Outcome login = Login();
        EXPECT_EQ(login.result, c.result);
        EXPECT_EQ(login.text, c.errBuf);
        EXPECT_EQ(Stored("NEEDUPDATE"), c.needUpdate);
        EXPECT_EQ(Stored("NEEDUPDATEPASSWD"), c.passwordChange);
        EXPECT_EQ(Stored("ENCRYPTPASSWD"), c.token);
        if (c.withPassedList) {
            EXPECT_EQ(store_.GetList("CERTPASSED").GetRowRefConst(0).GetField("CERTNO").GetValue(),
                      "P-" + std::string(c.name));
        }
    }
    EXPECT_EQ(QnGetbNeed(), 0);
}

TEST_F(LoginSequence, NoticeOfTheExpiredLoginIsLogged) {
    ebank::EBStream reply;
    reply.SetField("status", "ED00069");
    reply.SetField("LGNNEWFLAG", "EEEEEEE");
    ebank::List passed = CertList("CERTPASSED", "DEMO0006", "20250101");
    ebank::List period = CertList("CERTPERIOD", "DEMO0007", "");
    reply.AddList(passed);
    reply.AddList(period);
    AnswerWith(reply);
    EXPECT_EQ(Login().text, "ED11111");
    EXPECT_TRUE(log->InOrder({"存在已过期3个月证件",
                              "[UI12430]DEMO0006[UI12431]SM2[UI12432]2025[UI12433]01[UI12434]01[UI12435]\\r\\n"
                              "[UI12430]DEMO0007[UI12431]SM2[UI12436]"}));
}

// When the exchange fails, its lines reach the caller unchanged, with no login code added. When it
// succeeds but the text cannot be parsed, ET10016 alone comes back.
TEST_F(LoginSequence, FailuresOfTheExchangeComeBackAsItsLines) {
    host.answer = [](const ebank::EBStream&) {
        return Answer{false, "FRNF009\r\nbank session expired\r\nED11309"};
    };
    EXPECT_EQ(Login().text, "FRNF009\r\nbank session expired\r\nED11309");
    host.answer = [](const ebank::EBStream&) { return Answer{true, "not a message"}; };
    EXPECT_EQ(Login().text, "ET10016");
}

// The reload of the four synchronised files, over the staged libCrypt.
class SysPropReload : public LoginSequence {
protected:
    void SetUp() override {
        LoginSequence::SetUp();
        cipher_ = std::make_unique<CryptIntf>(componenttest::LoadStaged(CRYPT_MODULE));
        gCryptIntf = cipher_.get();
        // The slash at the end matters: file names are appended directly to this value, as the
        // expected error texts of the reload test show. Both environment entries lead to the same
        // folder.
        const std::string folder = folder_.Path().string() + "/";
        store_.SetRow("ENVIRONMENT", ebank::Row());
        store_.SetField("ENVIRONMENT", ebank::Field("ENV.SYSPROP", folder));
        store_.SetField("ENVIRONMENT", ebank::Field("ENV.SYSDATA", folder));
        // The reload reads its password from this file, and Put encrypts with the same one,
        // without the line break. The temporary stream closes at the end of the statement, so the
        // file is complete before anything reads it.
        std::ofstream(folder_.File("qn.key")) << kPassword << "\n";

        // The four files as the synchronisation leaves them, made once.
        Put("LANGUAGEDATA.XML", Named("new language").ToString());
        ebank::Ini errors;
        // The file has the code as its section and the language as its field; the store holds it
        // differently after the reload, see StoredMarkers.
        errors.SetValue("ED00067", "ENG", "new errors");
        Put("ERRORDATA.XML", errors.ToString());
        Put("TRANSCFG.XML", RulesNamed("new rules").ToString());
        ebank::Ini limits = Named("new limits");
        // Gives the new limits an entry for PAYMENT, the same name whose count Reset sets to 7.
        limits.SetValue("PAYMENT", "max", "3");
        Put("TRANSFRQ.XML", limits.ToString());
    }
    void TearDown() override {
        // Cleared while cipher_ still exists, and before the base fixture takes down what it set
        // up.
        gCryptIntf = nullptr;
        LoginSequence::TearDown();
    }

    // The stored documents before a reload, and the four files it reads.
    void Reset() {
        store_.SetIni("LANGUAGE_DATA", Named("old language"));
        store_.SetIni("ERROR_DATA", Named("old errors"));
        store_.SetIniplus("TRANSCFG", RulesNamed("old rules"));
        store_.SetIni("TRANSFRQ", Named("old limits"));
        // A count that only a finished reload resets: it is 0 when the new limits were taken over
        // and stays 7 when the reload stopped earlier.
        gFrqPool["PAYMENT"].count = 7;
        for (const char* name : {"LANGUAGEDATA.XML", "ERRORDATA.XML", "TRANSCFG.XML", "TRANSFRQ.XML"}) {
            // Overwriting brings back a file the last case damaged, and copying brings back one it
            // removed. The password file is not among the four, so a case that changes it has to
            // restore it itself.
            std::filesystem::copy_file(made_.File(name), folder_.File(name),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    // Makes a document with a single marker, so that old and new content can be told apart by one
    // field.
    static ebank::Ini Named(const std::string& marker) {
        ebank::Ini ini;
        ini.SetValue("MARK", "text", marker);
        return ini;
    }
    static ebank::Iniplus RulesNamed(const std::string& marker) {
        ebank::Iniplus rules;
        ebank::List section;
        section.SetAttribute("name", "MARK");
        section.AddRow(ebank_test::MakeRow({{"text", marker}}));
        rules.AddSection(section);
        return rules;
    }
    // Writes to made_, not to the folder the reload reads, so the good copies outlive every case.
    // A failed assertion leaves only this method, but as a fatal failure within SetUp it still
    // keeps the test body from running.
    void Put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(cipher_->EncryptFile(made_.File(name), kPassword, text, 4, 1)) << name;
    }
    // Replaces the encrypted content with plain text, so the file is there but does not decrypt;
    // the reload reports that with other codes than a missing file.
    void Damage(const std::string& name) { std::ofstream(folder_.File(name), std::ios::trunc) << "<ini/>"; }

    // The marker of each stored document, in the order of the reload.
    std::string StoredMarkers() {
        const std::string language = store_.GetIni("LANGUAGE_DATA").GetField("MARK", "text").GetValue();
        // In the store an error text sits under the first four characters of its code: ED00067 is
        // found in section ED00. The document Reset stores has no such section, so an empty value
        // means the old errors are still in place.
        const std::string errors = store_.GetIni("ERROR_DATA").GetField("ED00", "ED00067").GetValue();
        const ebank::List rules = store_.GetIniplusList("TRANSCFG", "MARK");
        const std::string limits = store_.GetIni("TRANSFRQ").GetField("MARK", "text").GetValue();
        return language + "|" + (errors.empty() ? "old errors" : errors) + "|" +
               rules.GetRowRefConst(0).GetField("text").GetValue() + "|" + limits;
    }

    static constexpr const char* kPassword = "Reload-Test-Pass-20c";
    componenttest::TempFolder folder_;
    componenttest::TempFolder made_;
    std::unique_ptr<CryptIntf> cipher_;
};

// The order is language, errors, rules, limits, and the first failure ends it. What was loaded
// before stays: with TRANSCFG.XML missing, language and errors are new while rules and limits are
// old. Each failure adds ED11107 after its own code, and only the undisturbed case resets the
// PAYMENT count.
TEST_F(SysPropReload, FilesReplaceTheStoredDocumentsOneByOne) {
    enum class Change { None, Missing, Damaged, FolderInItsPlace };
    struct Case {
        const char* file;
        Change change;
        std::string raised;
        std::string markers;
        int paymentCount;  // the pool's count after the reload
    };
    const std::string folder = folder_.Path().string() + "/";
    const Case cases[] = {
        {"", Change::None, "", "new language|new errors|new rules|new limits", 0},
        {"LANGUAGEDATA.XML", Change::Missing, "CF21001 ;_ ;" + folder + "LANGUAGEDATA.XML|ED11107",
         "old language|old errors|old rules|old limits", 7},
        {"ERRORDATA.XML", Change::Damaged, "CF21004 ;_ ;" + folder + "ERRORDATA.XML|ED11107",
         "new language|old errors|old rules|old limits", 7},
        {"TRANSCFG.XML", Change::Missing, "ED11108|ED11107", "new language|new errors|old rules|old limits", 7},
        // A rule or limit file that does not decrypt keeps the stored one.
        {"TRANSCFG.XML", Change::Damaged, "ED11113|ED11107", "new language|new errors|old rules|old limits", 7},
        {"TRANSFRQ.XML", Change::Damaged, "ED11114|ED11107", "new language|new errors|new rules|old limits", 7},
        // A password file that exists but cannot be read stops it before anything is stored.
        {"qn.key", Change::FolderInItsPlace, "ED12066|ED11107", "old language|old errors|old rules|old limits", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.change == Change::Missing ? " missing" : " damaged"));
        Reset();
        if (c.change == Change::Missing) std::filesystem::remove(folder_.File(c.file));
        if (c.change == Change::Damaged) Damage(c.file);
        if (c.change == Change::FolderInItsPlace) {
            std::filesystem::remove(folder_.File(c.file));
            // A directory with something in it takes the file's name, so the path exists but
            // cannot be opened as a password file.
            std::filesystem::create_directories(folder_.File(c.file) + "/keep");
        }
        // Each case gets a fresh login object, so only the store and the files carry state into
        // it.
        TQnLogin login;
        EXPECT_EQ(RaisedCodes([&] { login.LoadSysProp(); }), c.raised);
        EXPECT_EQ(StoredMarkers(), c.markers);
        EXPECT_EQ(gFrqPool["PAYMENT"].count, c.paymentCount);
        if (c.change == Change::FolderInItsPlace) {
            // Puts the password file back for any case that may follow, since Reset does not copy
            // it.
            std::filesystem::remove_all(folder_.File(c.file));
            std::ofstream(folder_.File("qn.key")) << kPassword << "\n";
        }
    }
}

}  // namespace
