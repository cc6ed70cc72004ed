// The about box: its texts after showing, the module list of the program and
// plug-in folders, and the web-site link.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/zrx/zrx_label.h"
#include "ebank/main/file_io.h"
#include "server/Comfileattr.h"
#include "server/forms/Qnaboutform.h"
#include "tests/server/forms_windows_support.h"

namespace {

namespace fs = std::filesystem;

// Records the links the desktop was asked to open.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    // Qt calls the handler by its slot name, so Open must stay a slot spelled exactly like this
    // string. While the recorder lives, links of these four schemes come here instead of starting
    // a desktop program.
    LinkRecorder() {
        for (const char* scheme : {"http", "https", "file", "mailto"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
        }
    }
    // URL handlers are shared by the whole process, so they are taken out again; later tests then
    // start without them.
    ~LinkRecorder() override {
        for (const char* scheme : {"http", "https", "file", "mailto"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    std::vector<std::string> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

// Reads the top-level rows in the order shown, name from column 0 and version from column 1, so
// comparing the result checks the grouping as well as the content.
std::vector<std::pair<std::string, std::string>> Modules(const QTreeWidget& list) {
    std::vector<std::pair<std::string, std::string>> modules;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        modules.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
    }
    return modules;
}

// Creates the parent folders first and sets the permissions last. The permissions matter to the
// list: a file without extension counts as a program when it is executable.
void WriteFile(const fs::path& path, const std::string& text, fs::perms permissions) {
    fs::create_directories(path.parent_path());
    ebank::WriteStringToFile(path.string(), text, "wb");
    fs::permissions(path, permissions);
}

class AboutBoxTest : public formstest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const std::pair<const char*, const char*> texts[] = {
            {"UI12002", "确定"},     {"UI12032", "关于"},       {"UI12033", "客户端 版本："}, {"UI12034", "版权所有"},
            {"UI12035", "模块："},   {"UI12036", "操作系统："}, {"UI12037", "物理内存："},    {"UI12128", "地址"},
            {"UI12131", "技术支持"}, {"UI12136", "模块名称"},   {"UI12137", "版本"},
        };
        for (const auto& [code, text] : texts) SetText(code, text);
        ebank::Ini client;
        client.SetValue("Application", "Version", "1.2.3");
        Store().SetIni("SYSCFG_DATA", client);
        SetConfig("APPLICATION.WEBSITE", "WebHomepage", "https://www.example.com/");
        // One folder setting ends with a slash and the other doesn't, so the box has to cope with
        // both.
        SetEnvironment("ENV.MAINDIR", (folder_.Path() / "Bin").string() + "/");
        SetEnvironment("ENV.PLUGIN", (folder_.Path() / "plugin").string());
        // Both folders exist but start empty, so a test sees just the modules it puts there.
        fs::create_directories(folder_.Path() / "Bin");
        fs::create_directories(folder_.Path() / "plugin");
    }

    componenttest::TempFolder folder_;
};

TEST_F(AboutBoxTest, ShownBoxCarriesVersionSystemMemoryAndSite) {
    TFrmAbout box;
    box.show();
    EXPECT_EQ(box.windowTitle().toStdString(), "关于");
    EXPECT_EQ(box.size(), QSize(535, 444));
    EXPECT_EQ(box.m_lblname->text().toStdString(), "客户端 版本：1.2.3");
    EXPECT_EQ(box.m_lblcopyright->text().toStdString(), "版权所有");
    EXPECT_EQ(box.m_btnok->text().toStdString(), "确定");
    EXPECT_EQ(box.m_ltvmodule->headerItem()->text(0).toStdString(), "模块名称");
    EXPECT_EQ(box.m_ltvmodule->headerItem()->text(1).toStdString(), "版本");
    EXPECT_EQ(box.m_ltvmodule->header()->sectionSize(0), 200);
    EXPECT_EQ(box.m_lblwebsite->text().toStdString(), "https://www.example.com/");

    std::string system;
    ASSERT_TRUE(GetOsName(system));
    // The expected text asks the same function the machine's own name, so the test isn't tied to
    // one system.
    EXPECT_EQ(box.m_lblos->text().toStdString(), "操作系统： " + system);
    const std::string memory = box.m_lblmemory->text().toStdString();
    std::string megabytes;
    ASSERT_TRUE(GetMemorySize(megabytes));
    // Splits off the last three digits: "16384" becomes "16" and "384", shown as "16.384 GB". It
    // needs at least three digits, since size() - 3 would otherwise wrap and the second substr
    // would throw.
    const std::string thousands = megabytes.substr(0, megabytes.size() - 3);
    EXPECT_EQ(memory, "物理内存： " + thousands + "." + megabytes.substr(megabytes.size() - 3) + " GB")
        << "millions of bytes shown as thousands with three decimals";

    // The version is joined to a label text. If a second showing appended to what is already
    // there, the label would end in "1.2.31.2.3".
    box.hide();
    box.show();
    EXPECT_EQ(box.m_lblname->text().toStdString(), "客户端 版本：1.2.3") << "a second showing adds nothing";
    box.m_btnok->click();
    EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutBoxTest, ModuleListGroupsProgramsLibrariesAndPlugIns) {
    const fs::perms executable = fs::perms::owner_all;
    const fs::perms plain = fs::perms::owner_read | fs::perms::owner_write;
    // Written in reverse name order, so the expected list shows that the names are sorted and not
    // taken as created.
    WriteFile(folder_.Path() / "Bin" / "zz-tool", "#!/bin/sh\n", executable);
    WriteFile(folder_.Path() / "Bin" / "QnServer", "#!/bin/sh\n", executable);
    WriteFile(folder_.Path() / "Bin" / "README", "text", plain);
    WriteFile(folder_.Path() / "Bin" / "notes.txt", "text", plain);
    WriteFile(folder_.Path() / "Bin" / "libBroken.so", "not a library", plain);
    // Links to real modules provide readable versions without copying; the version is read through
    // the link.
    fs::create_symlink(PUBINFO_MODULE, folder_.Path() / "Bin" / "libPubInfo.so");
    fs::create_symlink(ERROR_MODULE, folder_.Path() / "plugin" / "libPlugIn.so");
    const std::string version = TFileOptions().GetFileVersion(PUBINFO_MODULE);
    ASSERT_FALSE(version.empty());

    TFrmAbout box;
    box.show();
    // Programs come first, then the libraries of the same folder, then the plug-ins. README and
    // notes.txt are left out, while a library without a readable version stays with an empty one.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"QnServer", ""}, {"zz-tool", ""},                        // programs
        {"libBroken.so", ""}, {"libPubInfo.so", version},         // libraries
        {"libPlugIn.so", TFileOptions().GetFileVersion(ERROR_MODULE)},  // plug-ins
    };
    EXPECT_EQ(Modules(*box.m_ltvmodule), expected);
    // Showing has already filled the list, so a refill that didn't clear it would give ten rows
    // instead of five.
    box.FillModuleList();
    EXPECT_EQ(Modules(*box.m_ltvmodule).size(), expected.size()) << "the list is emptied first";
}

TEST_F(AboutBoxTest, APlugInIsListedWithoutRunningIt) {
    fs::copy_file(CONSTRUCTOR_PROBE_MODULE, folder_.Path() / "plugin" / "libProbe.so");
    const fs::path mark = folder_.Path() / "ran";
    // Must be set before the box is shown, because showing it fills the module list.
    ASSERT_EQ(setenv("QN_PROBE_MARK", mark.c_str(), 1), 0);
    {
        // The block destroys the box before the mark is looked for, so building, showing and
        // closing down are all covered.
        TFrmAbout box;
        box.show();
        EXPECT_EQ(Modules(*box.m_ltvmodule), (std::vector<std::pair<std::string, std::string>>{{"libProbe.so", "9.8.7.6"}}));
    }
    unsetenv("QN_PROBE_MARK");
    EXPECT_FALSE(fs::exists(mark)) << "opening the box ran the plug-in";
}

TEST_F(AboutBoxTest, SiteLinkOpensOnlyAWebAddress) {
    struct Case {
        const char* site;
        bool opened;
    };
    // An http or https address opens. An empty site, a file link and a bare program path must do
    // nothing, since the site comes from a setting and a click would otherwise start whatever it
    // names.
    const Case cases[] = {
        {"https://www.example.com/", true},
        {"http://bank.example/", true},
        {"", false},
        {"file:///bin/sh", false},
        {"/usr/bin/xterm", false},
    };
    for (const Case& c : cases) {
        // The setting goes in before the box is shown, because the label takes the site at that
        // moment.
        SetConfig("APPLICATION.WEBSITE", "WebHomepage", c.site);
        // A new recorder for each case starts with an empty list, so one click must give exactly
        // one link or none. It also listens for file links, so one that got through would be seen.
        LinkRecorder recorder;
        TFrmAbout box;
        box.show();
        QTest::mouseClick(box.m_lblwebsite, Qt::LeftButton);
        EXPECT_EQ(recorder.opened, c.opened ? std::vector<std::string>{c.site} : std::vector<std::string>{}) << c.site;
    }
}

}  // namespace

#include "forms_about_test.moc"
