// Error texts through ErrorIntf, against the staged libError reading the
// staged libPubInfo.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ebank/exception.h"
#include "ebank/ini.h"
#include "intf/Errorintf.h"
#include "tests/components/store_backed_test.h"

namespace {

// Looks up error texts through ErrorIntf, with the table and the language supplied by the test.
// SetUp connects the error component to pubInfo_ and puts a small table into the store under
// "ERROR_DATA"; the tests then change the table or the language between calls and expect the next
// lookup to follow. A lookup takes an error text of one or more lines and a flag, and returns the
// text to show.
class ErrorTextTest : public componenttest::StoreBackedTest {
protected:
    void SetUp() override {
        // Comes first because the lines below use pubInfo_ and store_ of the base class.
        StoreBackedTest::SetUp();
        platform::ModuleHandle module = componenttest::LoadStaged(ERROR_MODULE);
        ASSERT_NE(module, nullptr);
        errors_ = std::make_unique<ErrorIntf>(module);
        errors_->Init(pubInfo_);
        SetLanguage("Simplified Chinese");
        store_.SetIni("ERROR_DATA", ErrorData());
    }

    // The table as the core builds it: one section per code prefix.
    static ebank::Ini ErrorData() {
        // The section is the first four characters of the code and the key is the whole code:
        // ED12035 is found under ED12.
        ebank::Ini data;
        data.SetValue("ED12", "ED12035", "找不到配置存储组件");
        data.SetValue("AAAA", "AAAAAAA", "交易成功");
        data.SetValue("ED11", "ED11306", "必填字段为空");
        data.SetValue("ED11", "ED11307", "请求数据检查失败");
        data.SetValue("ED11", "ED11313", "字段超长");
        data.SetValue("CF21", "CF21001", "语言文件不存在");
        data.SetValue("ED11", "ED11399", "");  // a code without a text in this language
        return data;
    }

    std::unique_ptr<ErrorIntf> errors_;
};

TEST_F(ErrorTextTest, AnswersCodesLinesAndItemsWithParameters) {
    struct Case {
        std::string errorText;
        std::uint8_t flag;
        std::string text;
    };
    // Lines are separated by CRLF and answered one by one. Parameters follow the first space,
    // split at " ;": "ED11313 memo ;20" ends in "(memo, 20)". Empty ones and "_" are dropped. Flag
    // 1 puts the code before a known text, while an unknown code goes first inside the brackets
    // with either flag. A code with an empty text counts as unknown.
    const Case cases[] = {
        {"ED12035", 0, "找不到配置存储组件"},
        {"ED12035", 1, "ED12035: 找不到配置存储组件"},
        {"AAAAAAA", 0, "交易成功"},
        {"ED11306 amount", 0, "必填字段为空 (amount)"},
        {"ED11313 memo ;20", 0, "字段超长 (memo, 20)"},
        {"CF21001 ;_ ;/opt/qn/SysProp/LANGUAGEDATA.XML", 1, "CF21001: 语言文件不存在 (/opt/qn/SysProp/LANGUAGEDATA.XML)"},
        {"ED11306 amount\r\nED11307", 0, "必填字段为空 (amount)\r\n请求数据检查失败"},
        {"ED11306 amount\r\nED11307", 1, "ED11306: 必填字段为空 (amount)\r\nED11307: 请求数据检查失败"},
        {"ED11306 a\\\\b\r\nED11307", 0, "必填字段为空 (a\\b)\r\n请求数据检查失败"},  // as exceptions escape items
        {"", 1, ""},
        {"ZZ99999", 1, "未知的错误代码 (ZZ99999)"},
        {"ZZ99999 x ;y", 0, "未知的错误代码 (ZZ99999, x, y)"},
        {"ED11399", 0, "未知的错误代码 (ED11399)"},
        {"ED12035\r\nZZ1", 0, "找不到配置存储组件\r\n未知的错误代码 (ZZ1)"},
        // Lines of explanation that came with a code are shown as they are.
        {"ED12035\r\nprivate key unreadable", 1, "ED12035: 找不到配置存储组件\r\nprivate key unreadable"},
        {"ED12035\r\n/opt/qn/SysProp/cloudCer.cer", 0, "找不到配置存储组件\r\n/opt/qn/SysProp/cloudCer.cer"},
        {"ED12035\r\n500 from the bank ;x", 0, "找不到配置存储组件\r\n500 from the bank ;x"},
        {"ed12035", 0, "ed12035"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errors_->GetText(c.errorText, c.flag), c.text) << c.errorText;
        // Both functions must give the same answer for each row.
        EXPECT_EQ(errors_->GetErrorText(c.errorText, c.flag), c.text) << c.errorText;
    }
}

// An unknown code is named in the words the installation gives, else in the
// configured language; with no table at all every code is named.
TEST_F(ErrorTextTest, UnknownCodesAreNamedInTheCurrentLanguage) {
    struct Case {
        const char* language;
        const char* text;
    };
    // The code is not in the table, so the words follow the language; one that is not known gets
    // English.
    for (const Case& c : {Case{"Traditional Chinese", "未知的錯誤代碼 (ZZ99999)"},
                          Case{"English", "Unknown error code (ZZ99999)"},
                          Case{"Klingon", "Unknown error code (ZZ99999)"}}) {
        SetLanguage(c.language);
        EXPECT_EQ(errors_->GetErrorText("ZZ99999", 0), c.text) << c.language;
    }

    ebank::Ini data = ErrorData();
    // Once the table has a text for ET17301, it replaces the built-in words, and the unknown code
    // is still added in brackets.
    data.SetValue("ET17", "ET17301", "No such code");
    store_.SetIni("ERROR_DATA", data);
    EXPECT_EQ(errors_->GetErrorText("ZZ99999", 1), "No such code (ZZ99999)");

    // With an empty table even ED12035, known until now, is reported as unknown.
    store_.SetIni("ERROR_DATA", ebank::Ini());
    SetLanguage("English");
    EXPECT_EQ(errors_->GetText("ED12035", 1), "Unknown error code (ED12035)");
}

TEST_F(ErrorTextTest, TheTableIsReadAfreshAtEachLookup) {
    EXPECT_EQ(errors_->GetText("ED12035", 0), "找不到配置存储组件");
    // The same ErrorIntf is asked again after the table was replaced, so an answer kept from the
    // first call would fail here.
    ebank::Ini refreshed;
    refreshed.SetValue("ED12", "ED12035", "Configuration store not found");
    store_.SetIni("ERROR_DATA", refreshed);
    EXPECT_EQ(errors_->GetText("ED12035", 0), "Configuration store not found");
}

}  // namespace
