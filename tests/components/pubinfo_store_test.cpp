// The configuration store through the main program's PubInfoIntf, against the
// staged libPubInfo.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ebank/ebank.h"
#include "intf/Pubinfointf.h"
#include "tests/components/component_test_support.h"

namespace {

using componenttest::ThrownBy;

// Binds a fresh PubInfoIntf to the staged module for each test. The entries live behind the module
// handle and not in this object, so the tests keep to entry names of their own.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = componenttest::LoadStaged(PUBINFO_MODULE);
        // A fatal failure here makes gtest skip the test body, so neither Init nor a test runs on
        // a null handle.
        ASSERT_NE(module_, nullptr);
        store_.Init(module_);
    }

    platform::ModuleHandle module_ = nullptr;
    PubInfoIntf store_;
};

// The field name "Key" plays no part in the lookup: a value is found by the name given to
// SetValue, and GetValue returns just the field's text.
ebank::Field Value(const std::string& text) { return ebank::Field("Key", text); }

ebank::Row RowOf(std::initializer_list<std::pair<std::string, std::string>> fields) {
    ebank::Row row;
    for (const auto& [name, value] : fields) row.SetField(ebank::Field(name, value));
    return row;
}

// PAYMENT lists two actions, one per row, and the section named after the first action holds that
// action's field rules. There is no QUERY section, which the test of absent names relies on. The
// adjacent literals join into one text without line breaks.
const char* const kTransCfg =
    R"(<?xml version="1.0" encoding="UTF-8"?><iniplus>)"
    R"(<section name="PAYMENT"><row><action>QNPAYMNT</action></row><row><action>QNBATPAY</action></row></section>)"
    R"(<section name="QNPAYMNT"><row><name>payAcct</name><maxLength>32</maxLength></row></section>)"
    R"(</iniplus>)";

TEST_F(StoreTest, ValueIsStoredReplacedAndReadAsItsText) {
    store_.SetValue("NEEDUPDATE", Value("1"));
    EXPECT_EQ(store_.GetValue("NEEDUPDATE"), "1");
    // The markup characters, the Chinese text and the two trailing spaces must come back as they
    // went in, so a reader that left escapes in place or trimmed the text would fail here.
    store_.SetValue("NEEDUPDATE", Value("繁體 & <中文>  "));
    EXPECT_EQ(store_.GetValue("NEEDUPDATE"), "繁體 & <中文>  ");
}

TEST_F(StoreTest, AbsentNamesFailWithTheStoresCodedText) {
    // These entries exist so that some cases miss just the inner name. ENV_T is there and ENV.SKIN
    // is not, which must give ET17003; with ENV_T absent too it would be the ET17002 of a missing
    // row.
    store_.SetRow("ENV_T", RowOf({{"ENV.MAINDIR", "/opt/qn/Bin/"}}));
    store_.SetIni("INI_T", ebank::Ini(R"(<ini><section name="S"><k>v</k></section></ini>)"));
    store_.SetIniplus("TRANSCFG_T", ebank::Iniplus(kTransCfg));

    struct Case {
        const char* what;
        std::function<void()> read;
        const char* thrown;
    };
    // The expected text is a code followed by the names looked up, the entry first and then the
    // field or section, joined by " ;_ ;". Reading a value from an absent ini gives the same
    // ET17005 as reading the whole document.
    const Case cases[] = {
        {"value", [&] { store_.GetValue("NO_VALUE"); }, "io:ET17001 ;_ ;NO_VALUE"},
        {"row", [&] { store_.GetField("NO_ROW", "F"); }, "io:ET17002 ;_ ;NO_ROW"},
        {"field", [&] { store_.GetField("ENV_T", "ENV.SKIN"); }, "io:ET17003 ;_ ;ENV_T ;_ ;ENV.SKIN"},
        {"list", [&] { store_.GetList("NO_LIST"); }, "io:ET17004 ;_ ;NO_LIST"},
        {"ini", [&] { store_.GetIni("NO_INI"); }, "io:ET17005 ;_ ;NO_INI"},
        {"ini value", [&] { store_.GetIniValue("NO_INI", "S", "k"); }, "io:ET17005 ;_ ;NO_INI"},
        {"ini section", [&] { store_.GetIniSection("INI_T", "T"); }, "io:ET17006 ;_ ;INI_T ;_ ;T"},
        {"iniplus", [&] { store_.GetIniplusList("NO_IP", "PAYMENT"); }, "io:ET17007 ;_ ;NO_IP"},
        {"iniplus section", [&] { store_.GetIniplusList("TRANSCFG_T", "QUERY"); },
         "io:ET17008 ;_ ;TRANSCFG_T ;_ ;QUERY"},
    };
    for (const Case& c : cases) EXPECT_EQ(ThrownBy(c.read), c.thrown) << c.what;
}

TEST_F(StoreTest, RowIsReplacedWholeWhileSetFieldAddsOrReplacesOneField) {
    store_.SetRow("ENVIRONMENT_R", RowOf({{"ENV.OLD", "x"}}));
    // The empty row replaces the stored one instead of merging with it, so ENV.OLD is gone while
    // the row itself remains. That is why the later read fails with the missing field's code and
    // not the missing row's.
    store_.SetRow("ENVIRONMENT_R", ebank::Row());
    store_.SetField("ENVIRONMENT_R", ebank::Field("ENV.MAINDIR", "/a/"));
    store_.SetField("ENVIRONMENT_R", ebank::Field("ENV.SYSDATA", "/a/../SysData/"));
    store_.SetField("ENVIRONMENT_R", ebank::Field("ENV.MAINDIR", "/b/"));

    EXPECT_EQ(store_.GetField("ENVIRONMENT_R", "ENV.MAINDIR").GetValue(), "/b/");
    EXPECT_EQ(store_.GetField("ENVIRONMENT_R", "ENV.SYSDATA").GetValue(), "/a/../SysData/");
    // Ten characters cover "io:ET17003", so the code is compared and the names after it are left
    // out.
    EXPECT_EQ(ThrownBy([&] { store_.GetField("ENVIRONMENT_R", "ENV.OLD"); }).substr(0, 10), "io:ET17003");

    // A field set on a row never stored makes the row.
    store_.SetField("ED_BASE_R", ebank::Field("QN_LOGIN_STATUS", "0"));
    EXPECT_EQ(store_.GetField("ED_BASE_R", "QN_LOGIN_STATUS").GetValue(), "0");
}

TEST_F(StoreTest, DocumentsComeBackInTheirOwnShapes) {
    ebank::List certs;
    certs.AddRow(RowOf({{"CERTNO", "1"}, {"CERTTYPE", "SM2"}}));
    certs.AddRow(RowOf({{"CERTNO", "2"}, {"CERTTYPE", "RSA"}}));
    store_.SetList("CERTPERIOD", certs);
    const ebank::List list = store_.GetList("CERTPERIOD");
    ASSERT_EQ(list.GetRowCount(), 2u);
    // Row indexes start at 0, so this is the second certificate; its type shows that the order of
    // the rows survives.
    EXPECT_EQ(list.GetRow(1).GetField("CERTTYPE").GetValue(), "RSA");

    ebank::Ini config;
    config.SetValue("APPLICATION.LANG", "Language", "Traditional Chinese");
    config.SetValue("Application", "Version", "1.0.0");
    config.SetValue("Application", "InstallPath", "/opt/qn/");
    store_.SetIni("SYSCONFIG_DATA", config);
    // Comparing the serialised texts covers the sections, keys and values of the document in one
    // step.
    EXPECT_EQ(store_.GetIni("SYSCONFIG_DATA").ToString(), config.ToString());
    EXPECT_EQ(store_.GetIniValue("SYSCONFIG_DATA", "APPLICATION.LANG", "Language"), "Traditional Chinese");
    // Inside a stored ini, a missing key and a missing section both read as an empty string. An
    // absent document throws instead, and so does GetIniSection for an absent section.
    EXPECT_EQ(store_.GetIniValue("SYSCONFIG_DATA", "APPLICATION.LANG", "Missing"), "");
    EXPECT_EQ(store_.GetIniValue("SYSCONFIG_DATA", "NO.SECTION", "Language"), "");
    ebank::Row application = store_.GetIniSection("SYSCONFIG_DATA", "Application");
    EXPECT_EQ(application.GetValue("Version"), "1.0.0");
    EXPECT_EQ(application.GetValue("InstallPath"), "/opt/qn/");

    store_.SetIniplus("TRANSCFG", ebank::Iniplus(kTransCfg));
    const ebank::List payments = store_.GetIniplusList("TRANSCFG", "PAYMENT");
    // The list that comes back is named "list", whatever section it was read from.
    EXPECT_EQ(payments.GetName(), "list");
    ASSERT_EQ(payments.GetRowCount(), 2u);
    EXPECT_EQ(payments.GetRow(0).GetField("action").GetValue(), "QNPAYMNT");
    EXPECT_EQ(payments.GetRow(1).GetField("action").GetValue(), "QNBATPAY");
    EXPECT_EQ(store_.GetIniplusList("TRANSCFG", "QNPAYMNT").GetRow(0).GetField("maxLength").GetValue(), "32");
}

// Documents read again from unchanged text come from a copy kept by the
// thread; every replacement of the entry, and only the entry's own text,
// decides what the next read gives, and a caller's changes to its copy stay
// its own.
TEST_F(StoreTest, ReadsFollowEveryReplacementOfTheEntry) {
    // Builds a document in which nothing but the maxLength digits varies. "32" and "17" give texts
    // of equal length, so a cache that noticed a replacement by the length alone would return the
    // old rule.
    const auto transcfg = [](const std::string& maxLength) {
        return ebank::Iniplus(R"(<iniplus><section name="QNPAYMNT"><row><name>payAcct</name><maxLength>)" +
                              maxLength + R"(</maxLength></row></section></iniplus>)");
    };
    const auto limits = [](const std::string& cycle) {
        ebank::Ini ini;
        ini.SetValue("PAYMENT", "cycle", cycle);
        return ini;
    };
    // Reads the rule, changes the returned list, then reads again and appends the row count of the
    // second read. "32/1" means that the change stayed in the caller's copy; had the added row
    // reached the cached list, the result would be "32/2".
    const auto maxLength = [&] {
        ebank::List rules = store_.GetIniplusList("TRANSCFG_R", "QNPAYMNT");
        const std::string value = rules.GetRowRef(0).GetValue("maxLength");
        rules.GetRowRef(0).GetValue("added") = "mine";  // the caller's copy only
        rules.AddRow(rules.GetRow(0));
        return value + "/" + std::to_string(store_.GetIniplusList("TRANSCFG_R", "QNPAYMNT").GetRowCount());
    };
    // The same check for an ini: after "extra" is set on the returned copy, a second read must not
    // have it. The bool turns into a digit, so "60/0" means cycle 60 and no leaked field.
    const auto cycle = [&] {
        ebank::Ini ini = store_.GetIni("TRANSFRQ_R");
        ini.SetValue("PAYMENT", "extra", "mine");
        return store_.GetIni("TRANSFRQ_R").GetField("PAYMENT", "cycle").GetValue() + "/" +
               std::to_string(store_.GetIni("TRANSFRQ_R").GetSection("PAYMENT").HasField("extra"));
    };
    // The steps build on each other and must run in this order. The second stores nothing, so it
    // reads unchanged text. The last goes back to the first text, where a copy kept from the third
    // step would still answer "17/1".
    const struct {
        const char* step;
        std::function<void()> change;
        std::string rules;
        std::string limit;
    } steps[] = {
        {"first read", [&] { store_.SetIniplus("TRANSCFG_R", transcfg("32")); store_.SetIni("TRANSFRQ_R", limits("60")); },
         "32/1", "60/0"},
        {"unchanged", [] {}, "32/1", "60/0"},
        {"replaced", [&] { store_.SetIniplus("TRANSCFG_R", transcfg("17")); store_.SetIni("TRANSFRQ_R", limits("5")); },
         "17/1", "5/0"},
        {"replaced back", [&] { store_.SetIniplus("TRANSCFG_R", transcfg("32")); store_.SetIni("TRANSFRQ_R", limits("60")); },
         "32/1", "60/0"},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(maxLength(), s.rules) << s.step;
        EXPECT_EQ(cycle(), s.limit) << s.step;
    }
    // On another thread, with a cache of its own, the same answers.
    std::string other;
    // The join comes before other is read, so the string needs no lock. The store still holds what
    // the last step wrote, hence 32 and 60.
    std::thread([&] { other = maxLength() + " " + cycle(); }).join();
    EXPECT_EQ(other, "32/1 60/0");
}

TEST_F(StoreTest, HandlesKeepAllSixtyFourBits) {
    // Both halves of the value have bits set: cut to 32 bits it would come back as 0x5678abcd. The
    // pointer is compared and not dereferenced, so it need not point to anything.
    void* const handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7fff12345678abcdULL));
    store_.SetHandle("HANDLE_T", handle);
    EXPECT_EQ(store_.GetHandle("HANDLE_T"), handle);
    store_.SetHandle("HANDLE_T", nullptr);
    // A stored null and a name that was not stored look the same to the caller. GetHandle returns
    // null for both, where the other getters throw for an absent entry.
    EXPECT_EQ(store_.GetHandle("HANDLE_T"), nullptr);
    EXPECT_EQ(store_.GetHandle("NO_HANDLE"), nullptr);
}

// A setter whose document cannot be written raises the writer's code and
// leaves the stored entry as it was.
TEST_F(StoreTest, FailedSerialisationLeavesTheStoredEntry) {
    const ebank::Field unwritable("bad name", "x");  // not an XML element name
    // Fields and documents accept the bad name in memory; the error comes when a setter of the
    // store has to write them as XML. These objects can therefore be built outside ThrownBy.
    ebank::Row badRow;
    badRow.SetField(unwritable);
    ebank::Ini badIni;
    badIni.SetField("S", unwritable);

    struct Case {
        const char* kind;
        std::function<void()> storeGood;
        std::function<void()> storeBad;
        std::function<std::string()> read;
        const char* code;
    };
    // The good and the bad setter of a case use the same entry name. Reading "old" afterwards
    // shows that the failing call neither cleared nor partly replaced the entry. Each kind of
    // document has its own writer's code.
    const Case cases[] = {
        {"value", [&] { store_.SetValue("KEEP_V", Value("old")); }, [&] { store_.SetValue("KEEP_V", unwritable); },
         [&] { return store_.GetValue("KEEP_V"); }, "ex:ET10045"},
        {"row", [&] { store_.SetRow("KEEP_R", RowOf({{"A", "old"}})); }, [&] { store_.SetRow("KEEP_R", badRow); },
         [&] { return store_.GetField("KEEP_R", "A").GetValue(); }, "ex:ET10058"},
        {"ini", [&] { store_.SetIni("KEEP_I", ebank::Ini(R"(<ini><section name="S"><A>old</A></section></ini>)")); },
         [&] { store_.SetIni("KEEP_I", badIni); }, [&] { return store_.GetIniValue("KEEP_I", "S", "A"); },
         "ex:ET10048"},
    };
    for (const Case& c : cases) {
        c.storeGood();
        EXPECT_EQ(ThrownBy(c.storeBad), c.code) << c.kind;
        EXPECT_EQ(c.read(), "old") << c.kind;
    }
}

TEST_F(StoreTest, AnotherInitOfTheStoreLosesNoEntry) {
    store_.SetValue("KEPT", Value("yes"));
    store_.Init(module_);  // bound already: nothing happens
    // A second object bound to the same handle finds the value stored through the first, so
    // entries belong to the module. When the second unbinds, the first is still a user and the
    // entry must outlive that call.
    PubInfoIntf second;
    second.Init(module_);
    EXPECT_EQ(second.GetValue("KEPT"), "yes");
    second.UnInit();  // one of two users leaves
    EXPECT_EQ(store_.GetValue("KEPT"), "yes");
}

// Writers replace a document again and again while readers read it: every
// read finds the entry, whole, in one of the written versions.
TEST_F(StoreTest, ReadersSeeTheOldOrTheNewEntryNeverNothing) {
    constexpr int kKeys = 20;
    constexpr int kWritesPerWriter = 150;
    // Writes the same version number under all twenty keys. A document mixed from two versions
    // then shows up as a key that differs from K0.
    const auto versionDocument = [](int version) {
        ebank::Ini ini;
        for (int k = 0; k < kKeys; ++k) ini.SetValue("S", "K" + std::to_string(k), std::to_string(version));
        return ini;
    };
    // Both entries must exist before a reader starts; otherwise a read that found nothing would be
    // counted as a failure without any replacement having gone wrong.
    store_.SetIni("SWAPPED", versionDocument(0));
    store_.SetValue("SWAPPED_V", Value("0"));

    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            // The count of reads is shared by the four readers. Even if the writers finish before
            // the readers get going, the loop continues until about 50 reads have been made in
            // total.
            while (writing.load() || reads.load() < 50) {
                // Failures are counted here and checked once after the joins. The catch is needed
                // because an exception that leaves a thread's function ends the whole process.
                try {
                    // The keys are compared within one returned document. Fetching each key from
                    // the store separately could meet a replacement in between and report a
                    // difference that is no fault.
                    const ebank::Ini ini = store_.GetIni("SWAPPED");
                    const std::string first = ini.GetField("S", "K0").GetValue();
                    for (int k = 1; k < kKeys; ++k) {
                        if (ini.GetField("S", "K" + std::to_string(k)).GetValue() != first) ++failures;
                    }
                    if (store_.GetValue("SWAPPED_V").empty()) ++failures;
                } catch (const ebank::TException&) {
                    ++failures;  // the entry was missing
                }
                ++reads;
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 1; i <= kWritesPerWriter; ++i) {
                // Each writer has its own range of versions: 1 to 150, 1001 to 1150 and 2001 to
                // 2150. No two writers store the same number, so a mixture of their documents
                // cannot pass as one version.
                store_.SetIni("SWAPPED", versionDocument(w * 1000 + i));
                store_.SetValue("SWAPPED_V", Value(std::to_string(i)));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    // Cleared after the writers have been joined. Done earlier, it would let the readers stop
    // after 50 reads while replacements were still going on.
    writing = false;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
}

// Fields set at once from several threads all land in the row.
TEST_F(StoreTest, ConcurrentSetFieldLosesNoField) {
    store_.SetRow("SHARED_ROW", ebank::Row());
    constexpr int kThreads = 4;
    constexpr int kFieldsEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int f = 0; f < kFieldsEach; ++f) {
                // Setting a field changes a row that the threads share. If two calls both started
                // from the same old row and each stored its own result, one field would vanish.
                // The names run from F0_0 to F3_49, 200 in all, so no call overwrites another's
                // field.
                store_.SetField("SHARED_ROW", ebank::Field("F" + std::to_string(t) + "_" + std::to_string(f), "v"));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int f = 0; f < kFieldsEach; ++f) {
            // A lost field makes GetField throw, which also fails the test.
            EXPECT_EQ(store_.GetField("SHARED_ROW", "F" + std::to_string(t) + "_" + std::to_string(f)).GetValue(),
                      "v");
        }
    }
}

// The entry points themselves: an unreadable text changes nothing, removing
// an absent name is harmless, a missing argument is refused with a text.
TEST_F(StoreTest, EntryPointsRefuseBadInputAndKeepTheEntry) {
    // The compiler cannot check these casts: the ordinal and the procedure type have to match the
    // module's export table. The assertion below stops the test before a null pointer could be
    // called.
    const auto add = reinterpret_cast<pubinfo::AddProc>(platform::ProcByOrdinal(module_, 4));
    const auto remove = reinterpret_cast<pubinfo::RemoveProc>(platform::ProcByOrdinal(module_, 5));
    const auto get = reinterpret_cast<pubinfo::GetByNameProc>(platform::ProcByOrdinal(module_, 8));
    const auto setField = reinterpret_cast<pubinfo::SetFieldProc>(platform::ProcByOrdinal(module_, 23));
    const auto reserved = reinterpret_cast<bool (*)()>(platform::ProcByOrdinal(module_, 6));
    ASSERT_TRUE(add && remove && get && setField && reserved);

    store_.SetValue("RAW", Value("old"));
    // Neither text that cannot be parsed nor a null text may touch the entry, so add returns false
    // and "old" is still read afterwards.
    EXPECT_FALSE(add("RAW", "<not xml"));
    EXPECT_FALSE(add("RAW", nullptr));
    EXPECT_EQ(store_.GetValue("RAW"), "old");
    EXPECT_TRUE(remove("NEVER_STORED"));

    char error[256] = {};
    EXPECT_FALSE(setField("RAW_ROW", "<Key>unclosed", error));
    // Called directly, the entry point writes its text into the caller's buffer, without the "io:"
    // that stands in front of the texts compared through ThrownBy.
    EXPECT_STREQ(error, "ET17009 ;_ ;RAW_ROW");
    char* buffer = nullptr;
    std::uint32_t length = 0;
    EXPECT_FALSE(get(&buffer, &length, nullptr, error));
    EXPECT_STREQ(error, "ET17010 ;_ ;name");
    // The refused call leaves the buffer null, so there is nothing to release.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_FALSE(reserved());
}

}  // namespace
