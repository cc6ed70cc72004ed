// Interface texts and Chinese conversion through TranslateIntf, against the
// staged libTranslate reading the staged libPubInfo.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ebank/ini.h"
#include "intf/Translateintf.h"
#include "tests/components/store_backed_test.h"

namespace {

using componenttest::ThrownBy;

// Joins the two ends of the path under test: a test writes texts and language through store_, and
// the wrapper reads them through pubInfo_. Each test gets a wrapper of its own from the staged
// module.
class TranslateTest : public componenttest::StoreBackedTest {
protected:
    void SetUp() override {
        StoreBackedTest::SetUp();
        platform::ModuleHandle module = componenttest::LoadStaged(TRANSLATE_MODULE);
        // A fatal failure here ends SetUp, and the test body does not run, so translate_ is never
        // made over a null module.
        ASSERT_NE(module, nullptr);
        translate_ = std::make_unique<TranslateIntf>(module);
        translate_->Init(pubInfo_);
    }

    std::unique_ptr<TranslateIntf> translate_;
};

// Only the GBK text of UI12430 varies, so a test can tell which stored document an answer came
// from. UI1 has a GBK text alone.
ebank::Ini LanguageData(const std::string& simplified) {
    ebank::Ini texts;
    texts.SetValue("UI12430", "GBK", simplified);
    texts.SetValue("UI12430", "BIG5", "證書即將到期");
    texts.SetValue("UI12430", "ENG", "The certificate expires soon");
    texts.SetValue("UI12430", "Klingon", "tlhIngan");
    texts.SetValue("UI1", "GBK", "短代码");
    return texts;
}

// The column is chosen by the configured language at each call.
TEST_F(TranslateTest, TextComesFromTheConfiguredLanguagesColumn) {
    store_.SetIni("LANGUAGE_DATA", LanguageData("证书即将到期"));
    struct Case {
        const char* language;
        const char* code;
        const char* text;
    };
    // The language is matched as it stands, neither trimmed nor folded to lower case. " English"
    // is therefore not mapped to ENG but looked up as a column name, and a column or code that is
    // not there gives an empty text, not an error.
    const Case cases[] = {
        {"Simplified Chinese", "UI12430", "证书即将到期"},
        {"Traditional Chinese", "UI12430", "證書即將到期"},
        {"English", "UI12430", "The certificate expires soon"},
        {"Klingon", "UI12430", "tlhIngan"},   // any other language names its column
        {" English", "UI12430", ""},          // no mapping, and no such column
        {"english", "UI12430", ""},
        {"English", "UI99999", ""},           // an unknown code
        {"Simplified Chinese", "UI1", "短代码"},  // shorter than four characters
        {"", "UI12430", "证书即将到期"},       // no language set: Simplified Chinese
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(translate_->Translate(c.code), c.text) << c.language << " " << c.code;
    }
}

// The document is replaced under the same name with no new Init between the calls, so a copy kept
// from the first GetText would still answer 旧文本. The last step changes only the language and
// leaves the texts alone.
TEST_F(TranslateTest, TextsAreReadAfreshWhenTheStoreChanges) {
    SetLanguage("Simplified Chinese");
    store_.SetIni("LANGUAGE_DATA", LanguageData("旧文本"));
    EXPECT_EQ(translate_->GetText("UI12", "UI12430"), "旧文本");
    store_.SetIni("LANGUAGE_DATA", LanguageData("登录后的新文本"));
    EXPECT_EQ(translate_->GetText("UI12", "UI12430"), "登录后的新文本");
    SetLanguage("English");
    EXPECT_EQ(translate_->GetText("UI12", "UI12430"), "The certificate expires soon");
}

TEST_F(TranslateTest, InitRunsAgainWithoutHarm) {
    store_.SetIni("LANGUAGE_DATA", LanguageData("证书即将到期"));
    SetLanguage("Simplified Chinese");
    // A second wrapper over the same module goes through Init and UnInit while the first stays in
    // use. UnInit must not take away what translate_ still needs, which the last line checks.
    TranslateIntf second(platform::LoadModule(TRANSLATE_MODULE));
    second.Init(pubInfo_);
    second.UnInit();
    EXPECT_EQ(translate_->Translate("UI12430"), "证书即将到期");
}

TEST_F(TranslateTest, ConvertsBetweenTraditionalAndSimplified) {
    struct Case {
        std::uint8_t direction;
        const char* text;
        const char* converted;
    };
    // Direction 0 gives simplified text, 1 traditional. 發 and 髮 both become 发, so the way back
    // needs the words around it: 理发后出发 holds 发 twice and yields 髮 in 理髮 but 發 in 出發. Markup,
    // entities and digits pass unchanged.
    const Case cases[] = {
        {0, "漢字與繁體中文", "汉字与繁体中文"},
        {0, "頭髮發展", "头发发展"},
        {1, "汉字与繁体中文", "漢字與繁體中文"},
        {1, "理发后出发", "理髮後出發"},  // by phrase, not character by character
        {1, R"(<?xml version="1.0"?><stream><memo>A&amp;B 1</memo></stream>)",
         R"(<?xml version="1.0"?><stream><memo>A&amp;B 1</memo></stream>)"},
        {0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate_->Convert(c.text, c.direction), c.converted) << c.text;
    }
}

// The refused direction is named in the error text, while invalid text gives the bare code. Both
// directions check their input.
TEST_F(TranslateTest, RefusesAnUnknownDirectionAndInvalidText) {
    EXPECT_EQ(ThrownBy([&] { translate_->Convert("汉字", 2); }), "io:ET17203 ;_ ;2");
    // A cut multi-byte character.
    EXPECT_EQ(ThrownBy([&] { translate_->Convert(std::string("\xe6\xb1", 2), 1); }), "io:ET17204");
    // The byte 0xff never occurs in UTF-8. The valid "ab" before it is not returned as a partial
    // result.
    EXPECT_EQ(ThrownBy([&] { translate_->Convert("ab\xff", 0); }), "io:ET17204");
}

// Every sending thread converts at once through the same converters.
TEST_F(TranslateTest, ConvertsOnManyThreadsAtOnce) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while the threads run; the rest may be
        // references, as the threads are joined before those locals end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Neighbouring threads start in opposite directions and each thread alternates, so
                // both conversions overlap throughout the 800 calls.
                const bool outgoing = (t + i) % 2 == 0;
                const std::string converted =
                    translate_->Convert(outgoing ? "頭髮發展" : "头发发展", outgoing ? 0 : 1);
                if (converted != (outgoing ? "头发发展" : "頭髮發展")) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
