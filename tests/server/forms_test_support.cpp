#include "tests/server/forms_test_support.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

#include "intf/Qnutil_globals.h"
#include "platform/module_loader.h"
#include "server/forms/Qnapplication.h"
#include "server/forms/Qncommsg.h"
#include "server/forms/Qnerrormsg.h"
#include "server/forms/Qnformmessages.h"

// Under the leak checker: the font configuration library keeps what Qt's
// font database asked of it for the process's life.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // The leak checker finds this hook by its C name, hence the linkage and visibility. The
    // pattern is matched against the module, source and function names in a leak's stack.
    return "leak:libfontconfig.so\n";
}

namespace formstest {

namespace {

// What the offscreen platform cannot do says nothing about the windows.
QtMessageHandler standardHandler = nullptr;

// The handler is active before App() has stored the previous one, so a message arriving in between
// meets a null pointer and is dropped.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support")) ||
        message.contains(QLatin1String("systemTrayWindowChanged"))) {
        return;
    }
    if (standardHandler != nullptr) standardHandler(type, context, message);
}

}  // namespace

QApplication& App() {
    // QApplication keeps a reference to argc and the argv pointer, so both must live as long as
    // the application.
    static int argc = 1;
    static char name[] = "forms_tests";
    static char* argv[] = {name, nullptr};
    static TQnApplication* application = [] {
        // The platform is chosen in the application's constructor, so the variables must be set
        // before it. A value the caller has already set wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's runtime folder in the build tree, not one left in the temporary folder.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            std::filesystem::create_directories(QN_TEST_RUNTIME_DIR);
            // Qt complains about a runtime folder that anyone but its owner can access.
            std::filesystem::permissions(QN_TEST_RUNTIME_DIR, std::filesystem::perms::owner_all);
            qputenv("XDG_RUNTIME_DIR", QN_TEST_RUNTIME_DIR);
        }
        standardHandler = qInstallMessageHandler(QuietHandler);
        // Created on the first call and never deleted, so no destructor of it runs among the
        // static ones at exit.
        return new TQnApplication(argc, argv);
    }();
    return *application;
}

namespace {

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The failure
// is recorded and the null handle goes back to the caller.
platform::ModuleHandle Load(const char* path) {
    platform::ModuleHandle module = platform::LoadModule(path);
    EXPECT_NE(module, nullptr) << path << ": " << platform::LastModuleError();
    return module;
}

}  // namespace

void StoreTest::SetUp() {
    App();
    pubInfoModule_ = Load(PUBINFO_MODULE);
    // A failure here ends SetUp and skips the test body, but TearDown still runs and then finds
    // empty pointers.
    ASSERT_NE(pubInfoModule_, nullptr);
    store_ = std::make_unique<PubInfoIntf>();
    store_->Init(pubInfoModule_);
    translate_ = std::make_unique<TranslateIntf>(Load(TRANSLATE_MODULE));
    translate_->Init(pubInfoModule_);
    error_ = std::make_unique<ErrorIntf>(Load(ERROR_MODULE));
    error_->Init(pubInfoModule_);

    config_ = ebank::Ini();
    config_.SetValue("APPLICATION.LANG", "Language", "Simplified Chinese");
    config_.SetValue("APPLICATION.FONT", "Size", "9");
    config_.SetValue("APPLICATION.FONT", "Name", "Noto Sans CJK SC");
    config_.SetValue("APPLICATION.STYLE", "Style", "SK00");
    config_.SetValue("APPLICATION.OPERATOR", "SimulateTab", "1");
    config_.SetValue("APPLICATION.OPERATOR", "ControlWithImeName", "0");
    store_->SetIni("SYSCONFIG_DATA", config_);
    texts_ = ebank::Ini();
    texts_.SetValue("UI00000", "GBK", "");
    store_->SetIni("LANGUAGE_DATA", texts_);
    errors_ = ebank::Ini();
    errors_.SetValue("ED00000", "GBK", "");
    store_->SetIni("ERROR_DATA", errors_);
    ebank::Ini pattern;
    // The windows wear the skin the installation ships.
    pattern.SetValue("PATTERN.STYLES", "SK00_FileName", "default.qss");
    store_->SetIni("PATTERN_DATA", pattern);
    ebank::Row environment;
    environment.SetField(ebank::Field("ENV.SKIN", QN_DATA_DIR "/skin/"));
    store_->SetRow("ENVIRONMENT", environment);

    // The globals only borrow the objects; the fixture keeps ownership.
    gPubInfoIntf = store_.get();
    gTranslateIntf = translate_.get();
    gErrorIntf = error_.get();
}

// Clears the globals before the objects go, so none points at a destroyed component. The store
// goes last, since the others were initialised with its module.
void StoreTest::TearDown() {
    gPubInfoIntf = nullptr;
    gTranslateIntf = nullptr;
    gErrorIntf = nullptr;
    error_.reset();
    translate_.reset();
    store_.reset();
}

void StoreTest::SetConfig(const std::string& section, const std::string& key, const std::string& value) {
    config_.SetValue(section, key, value);
    store_->SetIni("SYSCONFIG_DATA", config_);
}

// The code is the section and "GBK" the key: SetText("UI00001", "OK") writes OK to key GBK of
// section UI00001.
void StoreTest::SetText(const std::string& code, const std::string& text) {
    texts_.SetValue(code, "GBK", text);
    store_->SetIni("LANGUAGE_DATA", texts_);
}

void StoreTest::SetTexts(std::initializer_list<std::pair<const char*, const char*>> texts) {
    for (const auto& [code, text] : texts) texts_.SetValue(code, "GBK", text);
    store_->SetIni("LANGUAGE_DATA", texts_);
}

void StoreTest::SetErrorText(const std::string& code, const std::string& text) {
    errors_.SetValue(code, "GBK", text);
    store_->SetIni("ERROR_DATA", errors_);
}

// The trace is optional and not owned, so it must outlive the host.
RecordingHost::RecordingHost(std::vector<std::string>* trace) : trace_(trace) { formhost::RegisterHost(this); }

RecordingHost::~RecordingHost() { formhost::UnregisterHost(this); }

bool RecordingHost::event(QEvent* event) {
    if (auto* notice = dynamic_cast<TQnFormMessage*>(event)) {
        received.push_back({notice->Message(), notice->Form(), notice->Tag()});
        // Message 7 adds "host 7". Writers sharing one trace let a test check the order between
        // them.
        if (trace_ != nullptr) trace_->push_back("host " + std::to_string(notice->Message()));
        return true;
    }
    return QObject::event(event);
}

ModalResponder::ModalResponder(Answer byDefault) : byDefault_(byDefault) {
    // An interval of 0 fires whenever the event loop has handled its pending events, including the
    // loop of an open dialog.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
}

ModalResponder::~ModalResponder() { timer_.stop(); }

std::vector<std::string> ModalResponder::Texts() const {
    std::vector<std::string> texts;
    for (const SeenDialog& dialog : seen_) texts.push_back(dialog.text.toStdString());
    return texts;
}

void ModalResponder::Look() {
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog that stays open after its answer is not answered twice. QPointer turns null when
    // its widget is destroyed, so a new dialog at the same address is not taken for the old one.
    if (modal == nullptr || modal == last_.data() || !modal->isVisible()) return;
    last_ = modal;
    SeenDialog seen{modal->metaObject()->className(), modal->windowTitle(), {}, {}};
    if (auto* box = qobject_cast<TFrmComMsg*>(modal)) {
        seen.text = box->m_lblInfo->text();
        // Recorded before the click, which may close the dialog.
        seen_.push_back(seen);
        Answer answer = byDefault_;
        // Only this kind of dialog uses up scripted answers. With Then(Answer::No) and the default
        // Yes, the first box gets No and the second Yes.
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        if (answer == Answer::Yes) box->m_btnOk->click();
        if (answer == Answer::No) box->m_btnNo->click();
        if (answer == Answer::Close) box->close();
    } else if (auto* error = qobject_cast<TFrmErrorMsg*>(modal)) {
        seen.text = error->m_lblInfo->text();
        seen.detail = error->m_memo->toPlainText();
        seen_.push_back(seen);
        error->m_btnOK->click();
    } else if (auto* message = qobject_cast<QMessageBox*>(modal)) {
        seen.text = message->text();
        seen_.push_back(seen);
        message->accept();
    } else {
        seen_.push_back(seen);
        if (other_) {
            // The handler must end the dialog itself, as Look will not offer the same one again
            // while last_ points to it.
            other_(*modal);
        } else {
            modal->close();
        }
    }
}

}  // namespace formstest
