#pragma once
// Helpers of the window tests: the application object, the configuration
// store and the text and error components as the program has them after its
// start-up, and a responder that answers the modal dialogs a test opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "ebank/ini.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Translateintf.h"

namespace formstest {

// The one application object of the test program (offscreen).
QApplication& App();

// Gives the globals gPubInfoIntf, gTranslateIntf and gErrorIntf the real
// components for the test and takes them away afterwards. The system
// configuration starts with the settings below; texts start empty.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Changes one setting of "SYSCONFIG_DATA" and stores the configuration.
    void SetConfig(const std::string& section, const std::string& key, const std::string& value);
    // Gives a code its Simplified Chinese text in "LANGUAGE_DATA".
    void SetText(const std::string& code, const std::string& text);
    // Several codes and their texts at once.
    void SetTexts(std::initializer_list<std::pair<const char*, const char*>> texts);
    // Gives an error code its text in "ERROR_DATA".
    void SetErrorText(const std::string& code, const std::string& text);

    PubInfoIntf& Store() { return *store_; }
    platform::ModuleHandle StoreModule() const { return pubInfoModule_; }

    ebank::Ini config_;
    ebank::Ini texts_;
    ebank::Ini errors_;

private:
    std::unique_ptr<PubInfoIntf> store_;
    std::unique_ptr<TranslateIntf> translate_;
    std::unique_ptr<ErrorIntf> error_;
    platform::ModuleHandle pubInfoModule_ = nullptr;
};

// A host window that records the window messages it receives; registered
// as a live host while it exists.
class RecordingHost : public QObject {
public:
    struct Received {
        int message;
        QObject* form;
        qintptr tag;
    };

    explicit RecordingHost(std::vector<std::string>* trace = nullptr);
    ~RecordingHost() override;

    bool event(QEvent* event) override;

    std::vector<Received> received;

private:
    std::vector<std::string>* trace_;
};

// What a test saw of one modal dialog.
struct SeenDialog {
    std::string type;   // class name: "TFrmComMsg", "TFrmErrorMsg", "QMessageBox", ...
    QString title;      // window title as shown
    QString text;       // message text (label, message box text)
    QString detail;     // the error dialog's detail
};

// Answers every modal dialog that opens while it lives, in order: the next
// scripted answer (or the default) for a message box, OK for the error
// dialog and a framework box, and a handler of the test for any other
// dialog. Records what it saw.
class ModalResponder {
public:
    enum class Answer { Yes, No, Close };
    using OtherDialog = std::function<void(QWidget& dialog)>;

    explicit ModalResponder(Answer byDefault = Answer::Yes);
    ~ModalResponder();
    ModalResponder(const ModalResponder&) = delete;
    ModalResponder& operator=(const ModalResponder&) = delete;

    void Then(Answer answer) { answers_.push_back(answer); }
    void OnOtherDialog(OtherDialog handler) { other_ = std::move(handler); }

    const std::vector<SeenDialog>& Seen() const { return seen_; }
    // The texts of the dialogs seen, for short expectations.
    std::vector<std::string> Texts() const;

private:
    void Look();

    Answer byDefault_;
    std::deque<Answer> answers_;
    OtherDialog other_;
    std::vector<SeenDialog> seen_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

}  // namespace formstest
