#pragma once
// The program's application object and the window framework's report of
// failures that no handler caught. Every handler body of the windows runs
// guarded, so no exception ever crosses into Qt's event dispatch; the
// application object catches whatever still arrives there.

#include <QApplication>

#include <exception>
#include <string>
#include <vector>

// The text the framework shows for a failure: the items of a TException
// joined by "\r\n" (through the error component, with their texts, once it is
// bound), what() of any other exception, "" for anything else.
std::string UncaughtText(std::exception_ptr failure);
// Shows that text in the program's error dialog (ShowErrorText); a failure
// while that dialog is shown goes to the log. Never throws.
void ReportUncaught(std::exception_ptr failure) noexcept;
// A message box without the program's skin, for the start-up's failures
// before the windows can be translated.
void ShowPlainMessageBox(const std::string& text);

template <typename Body>
void RunGuarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
}

class TQnApplication : public QApplication {
    Q_OBJECT

public:
    TQnApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The catalogues of Qt's translations that were found and installed.
    const std::vector<std::string>& QtTranslations() const { return qtTranslations_; }

private:
    std::vector<std::string> qtTranslations_;
};
