#pragma once
// TBaseForm: the base of every window of the program. When a window is
// shown it replaces the text codes in its captions, texts, hints, list
// columns, pages, combo-box items, tree nodes, actions and menus by the texts
// of the configured language, applies the configured font, the skin (a Qt
// style sheet named by the skin settings) and the input-method switch, and
// registers the window in the configuration store. Up, Down and Enter move
// the focus like Tab when the settings ask for it. A window with a non-zero
// Tag tells the host window of the store when it is shown, activated and
// closed (Qnformmessages.h).
//
// A derived window fills the hooks and calls FinishConstruction() as the
// last step of its constructor, after its controls exist:
//   SetCaptions     once, from FinishConstruction: codes or texts into controls
//   BeforeShow1/2   at every showing, before the translation
//   AfterTranslate  after the translation (base: nothing)
//   AfterShow       after the base work (base: keyboard settings; a window
//                   that overrides it and wants them calls the base)
// and FormClose for the close event (base: unregister and notify; clear
// the action to keep the window open).
//
// Controls carry the VCL-style Tag as the dynamic property "Tag"; a label
// with Tag 8 gets a ":" after its translation. Windows run on the window
// thread only.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <string>

class QAction;
class QLabel;

enum class TCloseAction { None, Hide };

class TBaseForm : public QDialog {
    Q_OBJECT

public:
    explicit TBaseForm(QWidget* owner = nullptr);
    ~TBaseForm() override;
    TBaseForm(const TBaseForm&) = delete;
    TBaseForm& operator=(const TBaseForm&) = delete;

    // The window's Tag: 0 from the constructor; non-zero asks for the host messages.
    qintptr Tag() const { return tag_; }
    void SetTag(qintptr tag) { tag_ = tag; }

    // The text of a code in the configured language (section = the code's
    // first four characters); the code itself when there is none or no text
    // component is bound.
    static std::string Translate(const std::string& code);
    static std::string Translate(const char* code) { return Translate(std::string(code)); }
    static QString Translate(const QString& code);

    // The show event's work: BeforeShow1, BeforeShow2, ApplyAll, AfterShow,
    // NotifyShown. A failure (e.g. a font size that is no integer) ends it.
    void FormShow();
    // Everything the window gets at each showing, in order: translation,
    // AfterTranslate, fonts, skin, input method, registration in the store.
    void ApplyAll();
    // The style sheet of the configured style, when its file exists.
    void LoadSkin();
    // "Style" of "APPLICATION.STYLE" and "_", or "SK00_" for an empty style.
    std::string GetStylePrefix() const;

    // Keyboard settings, read from the store at every call.
    bool IsSimulateTab() const;
    bool IsUpDownControl(const std::string& className) const;
    bool IsReturnControl(const std::string& className) const;

    // The key event of the window (key preview): Up, Down and Enter move
    // the focus; a key that moved it is set to 0.
    void FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);

    // The values read at the last ApplyAll.
    int FontSize() const { return fontSize_; }
    const QString& FontName() const { return fontName_; }
    std::uint8_t CharSet() const { return charSet_; }
    const QString& ImeName() const { return imeName_; }
    bool ImeOff() const { return imeOff_; }

    // The program's main window: dialogs without an owner centre on it.
    static QWidget* MainForm();
    static void SetMainForm(QWidget* window);

protected:
    // The last step of every derived constructor: runs SetCaptions once.
    void FinishConstruction();

    virtual void AfterTranslate() {}
    virtual void BeforeShow1() = 0;
    virtual void BeforeShow2() = 0;
    virtual void AfterShow();
    virtual void SetCaptions() = 0;

    // The close event: unregisters the window and notifies the host. The
    // window stays open when the action is set to None, or when it throws.
    virtual void FormClose(TCloseAction& action);

    void showEvent(QShowEvent* event) override;
    // A window restored from minimised is placed on the screen again.
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Closing with a result (OK, Cancel) passes the close event as well.
    void done(int result) override;

private:
    bool ApproveClose();
    // The whole frame on the screen's available area (Qnscreenplace.h).
    void PlaceOnScreen();
    // The same while a show or a restore waits for the window manager.
    void PlaceUntilInPlace();
    bool placeQueued_ = false;
    bool placeWhenFramed_ = false;  // shown, the window manager's frame not yet seen
    bool placeWhenExposed_ = false;  // restored from minimised, not yet mapped again
    // Since the last show or restore: a loaded window manager may still move
    // the window after it was once found in place.
    QElapsedTimer placeSettling_;
    void StartSettling();
    bool BelongsHere(const QObject* object) const;

    void TranslateControls();
    void TranslateControl(QWidget* control);
    void TranslateGraphicControl(QLabel* label);
    void TranslateActionsAndMenus();
    void ReadFontSettings();
    void ApplyFontsRecursive();
    void ApplyFonts(QWidget* control) const;
    void ReadImeSettings();
    void ApplyIme();
    void RegisterWindow();
    bool IsSpecialControl(const QWidget* control) const;

    void NotifyShown();
    void NotifyClosed();
    void OnActivateMessage();
    void OnReloadSkinMessage();
    void SendToHost(int message);

    std::string registeredAs_;  // the class name under which the store holds this window
    qintptr tag_ = 0;
    bool constructed_ = false;
    bool keyPreview_ = true;
    bool closeApproved_ = false;

    int fontSize_ = 0;
    QString fontName_;
    std::uint8_t charSet_ = 0;
    QString imeName_;
    bool imeOff_ = true;
};
