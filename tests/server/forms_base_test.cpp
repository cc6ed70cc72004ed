// The base form: translation of every kind of text, hook order, fonts, skin,
// input method, registration in the store, host messages and focus keys.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "components/zrx/zrx_combo_box.h"
#include "intf/Qnutil_globals.h"
#include "server/forms/Qnbaseform.h"
#include "server/forms/Qnformmessages.h"
#include "tests/server/forms_test_support.h"

namespace {

using formstest::ModalResponder;
using formstest::RecordingHost;

// A window with one control of every kind the base form translates. It
// records the hooks in the order they run.
class TSampleForm : public TBaseForm {
    Q_OBJECT

public:
    // Without a trace the hooks still run and simply record nothing. The member initializer sets
    // trace_ before the body, which matters because SetCaptions already runs during construction.
    explicit TSampleForm(std::vector<std::string>* trace = nullptr) : trace_(trace) {
        auto* layout = new QVBoxLayout(this);
        menuBar = new QMenuBar(this);
        layout->setMenuBar(menuBar);
        menu = menuBar->addMenu(QStringLiteral("UI90010"));
        item = menu->addAction(QStringLiteral("UI90011"));
        item->setToolTip(QStringLiteral("UI90012"));
        separator = menu->addSeparator();
        // An ordinary item whose text is a dash, unlike the real separator above it; its text has
        // to come through the translation unchanged.
        dash = menu->addAction(QStringLiteral("-"));
        dashSub = new QMenu(QStringLiteral("UI90013"), menu);
        deep = dashSub->addAction(QStringLiteral("UI90014"));
        menu->addMenu(dashSub);
        // This code has no entry in the fixture's texts, so it stands for a code that cannot be
        // translated.
        untranslated = menu->addAction(QStringLiteral("UI90099"));

        label = AddLabel(QStringLiteral("UI90020"), 0);
        // Tag 8 asks for a colon after the text: "UI90021" is shown as "旧密码:".
        colonLabel = AddLabel(QStringLiteral("UI90021"), 8);
        // Already ends with a colon, so it is expected to stay exactly "UI90021:", neither looked
        // up nor given a second colon.
        colonDone = AddLabel(QStringLiteral("UI90021:"), 8);
        colonEmpty = AddLabel(QString(), 8);
        colonUntranslated = AddLabel(QStringLiteral("UI90098"), 8);
        plain = AddLabel(QStringLiteral("普通文字"), 0);

        button = new QPushButton(QStringLiteral("UI90030"), this);
        button->setToolTip(QStringLiteral("UI90031"));
        layout->addWidget(button);
        edit = new QLineEdit(QStringLiteral("UI90032"), this);
        layout->addWidget(edit);
        password = new QLineEdit(this);
        password->setEchoMode(QLineEdit::Password);
        layout->addWidget(password);
        memo = new QPlainTextEdit(this);
        layout->addWidget(memo);
        group = new QGroupBox(QStringLiteral("UI90033"), this);
        auto* inGroup = new QVBoxLayout(group);
        inner = new QLabel(QStringLiteral("UI90034"), group);
        inGroup->addWidget(inner);
        layout->addWidget(group);
        pages = new QTabWidget(this);
        pages->addTab(new QWidget(pages), QStringLiteral("UI90040"));
        pages->setTabToolTip(0, QStringLiteral("UI90041"));
        pages->addTab(new QWidget(pages), QStringLiteral("UI90042"));
        layout->addWidget(pages);
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("UI90050"), QStringLiteral("UI90051")});
        layout->addWidget(combo);
        zrxCombo = new TZRXComboBox(this);
        layout->addWidget(zrxCombo);
        tree = new QTreeWidget(this);
        tree->setHeaderLabels({QStringLiteral("UI90060"), QStringLiteral("UI90061")});
        auto* top = new QTreeWidgetItem(tree, {QStringLiteral("UI90062")});
        // The inner item is built first as a child of top and becomes the parent of the outer one,
        // which gives the third level. The tree owns them all, so no pointers are kept.
        new QTreeWidgetItem(new QTreeWidgetItem(top, {QStringLiteral("UI90063")}), {QStringLiteral("UI90064")});
        layout->addWidget(tree);
        // Its text is no code. The focus test uses this button as the end of its chain, while the
        // other button is taken out of the focus order there.
        last = new QPushButton(QStringLiteral("last"), this);
        layout->addWidget(last);
        // Comes after all controls exist. Called from this constructor, it reaches the SetCaptions
        // of this class; the base constructor could not, since virtual calls there stop at the
        // base version.
        FinishConstruction();
    }

    QMenuBar* menuBar;
    QMenu* menu;
    QMenu* dashSub;
    QAction* item;
    QAction* separator;
    QAction* dash;
    QAction* deep;
    QAction* untranslated;
    QLabel* label;
    QLabel* colonLabel;
    QLabel* colonDone;
    QLabel* colonEmpty;
    QLabel* colonUntranslated;
    QLabel* plain;
    QLabel* inner;
    QPushButton* button;
    QLineEdit* edit;
    QLineEdit* password;
    QPlainTextEdit* memo;
    QGroupBox* group;
    QTabWidget* pages;
    QComboBox* combo;
    TZRXComboBox* zrxCombo;
    QTreeWidget* tree;
    QPushButton* last;
    // The window title as it stood when AfterTranslate ran, which shows that the caption had been
    // translated by then.
    QString captionAfterTranslate;

protected:
    void SetCaptions() override {
        // Sets a code rather than a text, so that the title depends on the translation like the
        // other controls.
        setWindowTitle(QStringLiteral("UI90001"));
        Trace("SetCaptions");
    }
    void BeforeShow1() override { Trace("BeforeShow1"); }
    void BeforeShow2() override { Trace("BeforeShow2"); }
    void AfterTranslate() override {
        captionAfterTranslate = windowTitle();
        Trace("AfterTranslate");
    }
    void AfterShow() override {
        TBaseForm::AfterShow();
        Trace("AfterShow");
    }

private:
    QLabel* AddLabel(const QString& text, int tag) {
        auto* added = new QLabel(text, this);
        added->setProperty("Tag", tag);
        // The cast holds because the constructor installs a QVBoxLayout before it adds the first
        // label.
        static_cast<QVBoxLayout*>(layout())->addWidget(added);
        return added;
    }
    void Trace(const char* step) {
        if (trace_ != nullptr) trace_->push_back(step);
    }

    std::vector<std::string>* trace_;
};

class BaseFormTest : public formstest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // UI90098 and UI90099 are left out here; the cases for codes without a text depend on
        // that.
        SetTexts({
            {"UI90001", "窗口标题"}, {"UI90010", "系统"},     {"UI90011", "登录"},     {"UI90012", "登录提示"},
            {"UI90013", "子菜单"},   {"UI90014", "深层项"},   {"UI90020", "标签"},     {"UI90021", "旧密码"},
            {"UI90030", "按钮"},     {"UI90031", "按钮提示"}, {"UI90032", "编辑框"},   {"UI90033", "分组"},
            {"UI90034", "组内标签"}, {"UI90040", "第一页"},   {"UI90041", "页提示"},   {"UI90042", "第二页"},
            {"UI90050", "选项一"},   {"UI90051", "选项二"},   {"UI90060", "模块名称"}, {"UI90061", "版本"},
            {"UI90062", "节点"},     {"UI90063", "子节点"},   {"UI90064", "孙节点"},
        });
    }

    void ShowActive(QWidget& window) {
        window.show();
        window.activateWindow();
        // Activation arrives asynchronously from the window system, and focus and activation
        // checks mean nothing before it. A failed ASSERT leaves only this helper: the calling test
        // runs on, already marked as failed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(BaseFormTest, ShowingTranslatesEveryKindOfText) {
    TSampleForm form;
    form.show();
    struct Case {
        const char* what;
        QString shown;
        const char* expected;
    };
    // The shown texts are copied while the table is built, so the form has to be shown before this
    // point.
    const Case cases[] = {
        {"window caption", form.windowTitle(), "窗口标题"},
        {"menu", form.menu->title(), "系统"},
        {"menu item", form.item->text(), "登录"},
        {"menu item hint", form.item->toolTip(), "登录提示"},
        {"separator-like item", form.dash->text(), "-"},
        {"sub-menu below it", form.dashSub->title(), "子菜单"},
        {"item of the sub-menu", form.deep->text(), "深层项"},
        {"code without a text", form.untranslated->text(), "UI90099"},
        {"label", form.label->text(), "标签"},
        {"label with Tag 8", form.colonLabel->text(), "旧密码:"},
        {"Tag 8 label ending with a colon", form.colonDone->text(), "UI90021:"},
        {"empty Tag 8 label", form.colonEmpty->text(), ""},
        {"Tag 8 label without a text", form.colonUntranslated->text(), "UI90098:"},
        {"text that is no code", form.plain->text(), "普通文字"},
        {"button", form.button->text(), "按钮"},
        {"button hint", form.button->toolTip(), "按钮提示"},
        {"edit text", form.edit->text(), "编辑框"},
        {"group box", form.group->title(), "分组"},
        {"label inside the group", form.inner->text(), "组内标签"},
        {"first page", form.pages->tabText(0), "第一页"},
        {"page hint", form.pages->tabToolTip(0), "页提示"},
        {"second page", form.pages->tabText(1), "第二页"},
        {"combo item 0", form.combo->itemText(0), "选项一"},
        {"combo item 1", form.combo->itemText(1), "选项二"},
        {"list column 0", form.tree->headerItem()->text(0), "模块名称"},
        {"list column 1", form.tree->headerItem()->text(1), "版本"},
        {"tree node", form.tree->topLevelItem(0)->text(0), "节点"},
        {"second level", form.tree->topLevelItem(0)->child(0)->text(0), "子节点"},
        {"third level", form.tree->topLevelItem(0)->child(0)->child(0)->text(0), "孙节点"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown.toStdString(), c.expected) << c.what;
    // A real separator carries no text and must not gain one.
    EXPECT_TRUE(form.separator->text().isEmpty());
}

TEST_F(BaseFormTest, ShowingAgainKeepsTheTranslatedTexts) {
    TSampleForm form;
    form.show();
    form.hide();
    // The second showing meets texts that are translated already. The Tag 8 label now reads "旧密码:"
    // and must not become "旧密码::".
    form.show();
    EXPECT_EQ(form.colonLabel->text().toStdString(), "旧密码:");
    EXPECT_EQ(form.label->text().toStdString(), "标签");
    EXPECT_EQ(form.windowTitle().toStdString(), "窗口标题");
}

TEST_F(BaseFormTest, WithoutTextComponentEveryCodeStays) {
    // Takes the source of the texts away before the form is built. The colon for Tag 8 does not
    // depend on it, so "UI90021" still becomes "UI90021:".
    gTranslateIntf = nullptr;
    TSampleForm form;
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "UI90001");
    EXPECT_EQ(form.colonLabel->text().toStdString(), "UI90021:");
    EXPECT_EQ(TBaseForm::Translate("UI90020"), "UI90020");
}

TEST_F(BaseFormTest, HooksRunInTheirOrderAndTheHostHearsLast) {
    std::vector<std::string> trace;
    RecordingHost host(&trace);
    Store().SetHandle(kHostWindowHandleName, &host);
    TSampleForm form(&trace);
    // A tag other than the initial one makes the form report to the host; the next test shows that
    // a window without one stays silent.
    form.SetTag(5);
    // SetCaptions belongs to construction, not to showing. Clearing the trace afterwards leaves
    // just the steps of show() for the next check.
    EXPECT_EQ(trace, (std::vector<std::string>{"SetCaptions"}));
    trace.clear();
    form.show();
    EXPECT_EQ(trace, (std::vector<std::string>{"BeforeShow1", "BeforeShow2", "AfterTranslate", "AfterShow",
                                               "host 2084"}));
    EXPECT_EQ(form.captionAfterTranslate.toStdString(), "窗口标题");
    // The host is a local object, so its address is taken out of the store before it goes out of
    // scope.
    Store().SetHandle(kHostWindowHandleName, nullptr);
}

TEST_F(BaseFormTest, WindowWithATagNotifiesTheHostOfShowActivationAndClose) {
    RecordingHost host;
    Store().SetHandle(kHostWindowHandleName, &host);
    {
        // No SetTag here: the window is shown, activated and closed, and the host must hear none
        // of it.
        TSampleForm silent;
        ShowActive(silent);
        silent.close();
        EXPECT_TRUE(host.received.empty());
    }
    TSampleForm form;
    form.SetTag(5);
    ShowActive(form);
    // Has no tag either. It serves to take the activation away, so that the form can be activated
    // a second time.
    TSampleForm other;
    ShowActive(other);
    ShowActive(form);
    form.close();
    std::vector<int> messages;
    for (const auto& received : host.received) {
        messages.push_back(received.message);
        EXPECT_EQ(received.form, &form);
        EXPECT_EQ(received.tag, 5);
    }
    // The first showing gives shown and activated, coming back from the other window gives just
    // activated, since the form was still visible, and closing gives closed.
    EXPECT_EQ(messages, (std::vector<int>{WM_QN_FORMSHOWN, WM_QN_FORMACTIVATED, WM_QN_FORMACTIVATED, WM_QN_FORMCLOSED}));
    Store().SetHandle(kHostWindowHandleName, nullptr);
}

TEST_F(BaseFormTest, HandleOfNoLiveHostIsIgnored) {
    auto* gone = new RecordingHost;
    Store().SetHandle(kHostWindowHandleName, gone);
    // The store keeps the address after the object is gone. Showing and closing the form must find
    // out that no such host is registered without touching the memory behind the pointer.
    delete gone;
    TSampleForm form;
    form.SetTag(5);
    form.show();
    form.close();
    RecordingHost foreign;  // alive, but no longer a host
    // A deleted host cannot tell whether it was sent something. This one is still alive but
    // unregistered, so its list of received messages can be checked.
    formhost::UnregisterHost(&foreign);
    Store().SetHandle(kHostWindowHandleName, &foreign);
    form.show();
    form.close();
    EXPECT_TRUE(foreign.received.empty());
    Store().SetHandle(kHostWindowHandleName, nullptr);
}

TEST_F(BaseFormTest, ShownWindowIsRegisteredUntilItClosesOrGoes) {
    {
        TSampleForm form;
        // The key is the class name, and construction alone does not register the window.
        EXPECT_EQ(Store().GetHandle("TSampleForm"), nullptr);
        form.show();
        EXPECT_EQ(Store().GetHandle("TSampleForm"), &form);
        form.close();
        EXPECT_EQ(Store().GetHandle("TSampleForm"), nullptr);
        // Left open on purpose: the end of the block destroys the form while it is shown, without
        // a close() before.
        form.show();
    }
    EXPECT_EQ(Store().GetHandle("TSampleForm"), nullptr) << "a window deleted while shown leaves no handle behind";
    TSampleForm first;
    first.show();
    {
        TSampleForm second;
        second.show();
        // Windows of one class share one name, so the later one takes the entry over. When it
        // goes, the entry becomes empty and does not return to the first window, although that one
        // is still shown.
        EXPECT_EQ(Store().GetHandle("TSampleForm"), &second);
    }
    EXPECT_EQ(Store().GetHandle("TSampleForm"), nullptr);
}

TEST_F(BaseFormTest, FontSettingsReachEveryControl) {
    SetConfig("APPLICATION.FONT", "Size", "12");
    SetConfig("APPLICATION.FONT", "Name", "DejaVu Sans");
    SetConfig("APPLICATION.LANG", "Language", "Traditional Chinese");
    TSampleForm form;
    form.show();
    EXPECT_EQ(form.FontSize(), 12);
    EXPECT_EQ(form.CharSet(), 136);
    // Picks the form itself, a label nested in the group box, an edit, a menu and the tree, so
    // controls at different depths are covered.
    for (QWidget* control : std::vector<QWidget*>{&form, form.inner, form.edit, form.menu, form.tree}) {
        EXPECT_EQ(control->font().pointSize(), 12) << control->metaObject()->className();
        // The configured family comes first, followed by the one that goes with the configured
        // language.
        EXPECT_EQ(control->font().families(), (QStringList{"DejaVu Sans", "Noto Sans CJK TC"}));
    }
}

TEST_F(BaseFormTest, FontSizeThatIsNoIntegerEndsTheShowingWork) {
    RecordingHost host;
    Store().SetHandle(kHostWindowHandleName, &host);
    SetErrorText("ED10501", "界面设置不是有效的整数");
    // Letters, an empty value and a number with a tail: the whole value has to be an integer, so
    // "12pt" is not read as 12.
    for (const char* size : {"abc", "", "12pt"}) {
        SetConfig("APPLICATION.FONT", "Size", size);
        // Has to exist before show(), because the error dialog opens within that call.
        ModalResponder responder;
        TSampleForm form;
        // Without a tag the host would hear nothing anyway, and the check for a missing shown
        // message would prove nothing.
        form.SetTag(5);
        form.show();
        ASSERT_EQ(responder.Seen().size(), 1u) << size;
        EXPECT_EQ(responder.Seen()[0].type, "TFrmErrorMsg") << "the program's own dialog";
        EXPECT_NE(responder.Seen()[0].text.indexOf("ED10501"), -1) << responder.Seen()[0].text.toStdString();
        // Together with the next two checks this fixes the order: translation first, then the
        // fonts, then registration and the host message, which the error cuts off.
        EXPECT_EQ(form.windowTitle().toStdString(), "窗口标题") << "the translation ran before";
        EXPECT_EQ(Store().GetHandle("TSampleForm"), nullptr) << "registration skipped";
        EXPECT_TRUE(host.received.empty()) << "no shown message";
        form.hide();
    }
    Store().SetHandle(kHostWindowHandleName, nullptr);
}

class SkinTest : public BaseFormTest {
protected:
    void SetUp() override {
        BaseFormTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        ebank::Ini pattern;
        pattern.SetValue("PATTERN.STYLES", "SK00_FileName", "default.qss");
        pattern.SetValue("PATTERN.STYLES", "SK01_FileName", "blue.qss");
        // This file is named here but not written below, which gives a style whose skin cannot be
        // loaded.
        pattern.SetValue("PATTERN.STYLES", "AB12_FileName", "missing.qss");
        Store().SetIni("PATTERN_DATA", pattern);
        ebank::Row environment;
        // The folder is given with its trailing slash.
        environment.SetField(ebank::Field("ENV.SKIN", folder_.path().toStdString() + "/"));
        Store().SetRow("ENVIRONMENT", environment);
        Write("default.qss", "QWidget { color: #101010; }");
        Write("blue.qss", "QWidget { color: #0000ff; }");
    }

    void Write(const char* name, const char* content) {
        // Opening for writing empties an existing file, so a test can replace a skin by calling
        // this again. The destructor closes the file, which puts the content on disk before a form
        // reads it.
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir folder_;
};

TEST_F(SkinTest, StyleNamesTheSkinFileAndAMissingFileKeepsTheSkin) {
    struct Case {
        const char* style;
        const char* prefix;
        const char* sheet;
    };
    // The order matters, as one form goes through all cases: the third expects the sheet that the
    // second loaded. An empty style stands for SK00, and the prefix follows the setting even where
    // the file is missing.
    const Case cases[] = {
        {"SK01", "SK01_", "QWidget { color: #0000ff; }"},
        {"", "SK00_", "QWidget { color: #101010; }"},
        {"AB12", "AB12_", "QWidget { color: #101010; }"},  // its file is missing: the last skin stays
    };
    TSampleForm form;
    for (const Case& c : cases) {
        SetConfig("APPLICATION.STYLE", "Style", c.style);
        // Asked before the form is shown with this style, so the prefix comes from the current
        // setting and not from the last skin loaded.
        EXPECT_EQ(form.GetStylePrefix(), c.prefix);
        form.show();
        EXPECT_EQ(form.styleSheet().toStdString(), c.sheet) << c.style;
        form.hide();
    }
}

TEST_F(SkinTest, ReloadMessageReadsTheSkinAgainWithTheLastFonts) {
    SetConfig("APPLICATION.FONT", "Size", "11");
    TSampleForm form;
    form.show();
    Write("default.qss", "QWidget { color: #202020; }");
    SetConfig("APPLICATION.FONT", "Size", "15");
    // Three sizes tell the outcomes apart: 20 would mean the fonts were not applied again, 15 that
    // the settings were read anew, and 11 is the size of the last showing.
    form.edit->setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 20));
    // The message number serves as the Qt event type. sendEvent delivers at once and does not take
    // ownership, so the event can live on the stack.
    QEvent reload(static_cast<QEvent::Type>(WM_QN_RELOADSKIN));
    EXPECT_TRUE(QCoreApplication::sendEvent(&form, &reload));
    EXPECT_EQ(form.styleSheet().toStdString(), "QWidget { color: #202020; }");
    EXPECT_EQ(form.edit->font().pointSize(), 11) << "the fonts of the last showing, not read again";
}

// Qt reports a style sheet it cannot parse only as a warning.
QStringList& ParseWarnings() {
    // A Qt message handler is a plain function pointer and cannot capture anything, so it shares
    // the list with the test through this static.
    static QStringList warnings;
    return warnings;
}

void CollectParseWarnings(QtMsgType, const QMessageLogContext&, const QString& message) {
    // Messages without "parse" in them are dropped while this handler is installed.
    if (message.contains(QLatin1String("parse"), Qt::CaseInsensitive)) ParseWarnings().append(message);
}

TEST_F(SkinTest, EveryShippedStyleHasASkinFileQtCanRead) {
    QFile patternFile(QStringLiteral(QN_DATA_DIR "/SysProp/PATTERN.XML"));
    ASSERT_TRUE(patternFile.open(QIODevice::ReadOnly));
    const ebank::Ini pattern(patternFile.readAll().toStdString());
    const ebank::Row styles = pattern.GetSection("PATTERN.STYLES");
    // With an empty section the loop below would check nothing and the test would pass.
    ASSERT_NE(styles.FieldsBegin(), styles.FieldsEnd());
    for (auto style = styles.FieldsBegin(); style != styles.FieldsEnd(); ++style) {
        QFile sheet(QStringLiteral(QN_DATA_DIR "/skin/") + QString::fromStdString(style->second.GetValue()));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly)) << style->first;
        // The list outlives a round, so a warning about one style would otherwise be blamed on the
        // next.
        ParseWarnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(CollectParseWarnings);
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("OK"), &window);
        window.setStyleSheet(QString::fromUtf8(sheet.readAll()));
        window.show();
        // Makes sure the style sheet has been applied to the button while the collecting handler
        // is still in place.
        button->ensurePolished();
        // Restored before the check, so that later messages take their usual way again.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(ParseWarnings().isEmpty()) << style->first << ": " << ParseWarnings().join(' ').toStdString();
    }
}

TEST_F(BaseFormTest, InputMethodIsSwitchedOnlyWhenConfigured) {
    {
        TSampleForm form;
        form.show();
        EXPECT_FALSE(form.edit->property("ImeName").isValid());
        EXPECT_FALSE(form.memo->property("ImeName").isValid());
    }
    SetConfig("APPLICATION.OPERATOR", "ControlWithImeName", "1");
    {
        TSampleForm form;
        // Noted before showing, because the test wants this attribute unchanged, whichever value
        // Qt gave a password entry.
        const bool passwordTakesOne = form.password->testAttribute(Qt::WA_InputMethodEnabled);
        form.show();
        // No ImeName is configured yet, so this is the built-in default; the setting further down
        // replaces it.
        EXPECT_EQ(form.edit->property("ImeName").toString().toStdString(), "中文 (简体) - 全拼");
        EXPECT_TRUE(form.memo->testAttribute(Qt::WA_InputMethodEnabled));
        EXPECT_FALSE(form.password->property("ImeName").isValid()) << "a password entry never takes one";
        EXPECT_EQ(form.password->testAttribute(Qt::WA_InputMethodEnabled), passwordTakesOne);
    }
    SetConfig("APPLICATION.OPERATOR", "ImeName", "拼音");
    TSampleForm form;
    form.show();
    EXPECT_EQ(form.edit->property("ImeName").toString().toStdString(), "拼音");
}

// Up, Down and Enter as Tab.
TEST_F(BaseFormTest, KeysMoveTheFocusAsTheSettingsSay) {
    SetConfig("CONTROL.RETURN", "QPlainTextEdit", "1");
    SetConfig("CONTROL.UPDOWN", "QComboBox", "1");
    SetConfig("CONTROL.UPDOWN", "QPushButton", "0");
    struct Case {
        const char* name;
        const char* simulateTab;
        // Index into the chain built below; 4 is form.last.
        int start;  // 0 edit, 1 memo, 2 combo, 3 zrx combo, 4 button
        Qt::Key key;
        Qt::KeyboardModifiers shift;
        int after;  // -1: the focus stays
    };
    // A class listed under RETURN keeps Enter and the arrows for itself, one under UPDOWN keeps
    // the arrows, and Shift moves the focus all the same: Shift+Up in the memo goes from 1 to 0,
    // Shift+Enter from 1 to 2. An entry of 0 counts as not listed, so Up in the last button goes
    // from 4 to 3. The TZRXComboBox falls under the QComboBox entry.
    const Case cases[] = {
        {"Enter in an edit", "1", 0, Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter", "1", 0, Qt::Key_Enter, Qt::NoModifier, 1},
        {"Down in an edit", "1", 0, Qt::Key_Down, Qt::NoModifier, 1},
        {"Up in a RETURN control", "1", 1, Qt::Key_Up, Qt::NoModifier, -1},
        {"Shift+Up in a RETURN control", "1", 1, Qt::Key_Up, Qt::ShiftModifier, 0},
        {"Enter in a RETURN control", "1", 1, Qt::Key_Return, Qt::NoModifier, -1},
        {"Shift+Enter in a RETURN control", "1", 1, Qt::Key_Return, Qt::ShiftModifier, 2},
        {"Down in an UPDOWN control", "1", 2, Qt::Key_Down, Qt::NoModifier, -1},
        {"Shift+Down in an UPDOWN control", "1", 2, Qt::Key_Down, Qt::ShiftModifier, 3},
        {"subclass of a listed class", "1", 3, Qt::Key_Up, Qt::NoModifier, -1},
        {"listed with 0", "1", 4, Qt::Key_Up, Qt::NoModifier, 3},
        {"SimulateTab 0", "0", 0, Qt::Key_Return, Qt::NoModifier, -1},
        {"SimulateTab empty", "", 0, Qt::Key_Down, Qt::NoModifier, -1},
        {"other keys", "1", 0, Qt::Key_A, Qt::NoModifier, -1},
    };
    for (const Case& c : cases) {
        // Set before the form is built, and each case gets a form of its own, so no focus or
        // setting carries over.
        SetConfig("APPLICATION.OPERATOR", "SimulateTab", c.simulateTab);
        TSampleForm form;
        // Focus order: edit, memo, combo, zrx combo, button.
        std::vector<QWidget*> chain{form.edit, form.memo, form.combo, form.zrxCombo, form.last};
        // Takes the controls outside the chain out of the focus order; otherwise one of them could
        // receive the focus between two neighbours.
        for (QWidget* control : std::vector<QWidget*>{form.button, form.password, form.pages, form.tree}) {
            control->setFocusPolicy(Qt::NoFocus);
        }
        // The tab widget's inner widgets have focus policies of their own, which the loop above
        // does not reach.
        for (QWidget* tab : form.pages->findChildren<QWidget*>()) tab->setFocusPolicy(Qt::NoFocus);
        // Links neighbours in pairs, so five controls take four calls.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
        ShowActive(form);
        chain[c.start]->setFocus();
        // Without the right starting point, a case that expects the focus to stay or move would
        // say nothing about the key.
        ASSERT_EQ(QApplication::focusWidget(), chain[c.start]) << c.name;
        QTest::keyClick(QApplication::focusWidget(), c.key, c.shift);
        QWidget* expected = c.after < 0 ? chain[c.start] : chain[c.after];
        EXPECT_EQ(QApplication::focusWidget(), expected) << c.name;
    }
}

}  // namespace

#include "forms_base_test.moc"
