#include "server/forms/Qnbaseform.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWindowStateChangeEvent>

#include <charconv>
#include <functional>

#include "ebank/exception.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Translateintf.h"
#include "server/forms/Qnapplication.h"
#include "server/forms/Qnformmessages.h"
#include "server/forms/Qnformtexts.h"
#include "server/forms/Qnscreenplace.h"

namespace {

constexpr char kSysConfig[] = "SYSCONFIG_DATA";
constexpr char kDefaultImeName[] = "中文 (简体) - 全拼";
// A label with this Tag shows its translation followed by ":".
constexpr int kColonLabelTag = 8;
// How long after a show or a restore the place is checked at every move.
constexpr int kPlaceSettleMs = 5000;

// The store is looked up anew at each use, since it may be unset or unbound when a window is built
// or destroyed. Callers have to test the result for null.
const PubInfoIntf* Store() { return gPubInfoIntf != nullptr && gPubInfoIntf->IsBound() ? gPubInfoIntf : nullptr; }

// Without a store the result is empty, which the callers take as "off" or as a reason to use a
// default; only ToInteger refuses it.
std::string SysConfigValue(const std::string& section, const std::string& key) {
    const PubInfoIntf* store = Store();
    return store != nullptr ? store->GetIniValue(kSysConfig, section, key) : std::string();
}

// Anything but an empty text or exactly "0" counts as on, so "1" and "yes" both switch a setting
// on.
bool IsSwitchedOn(const std::string& value) { return !value.empty() && value != "0"; }

// A decimal integer with an optional sign and leading blanks, as the
// settings hold it; anything else is refused with the setting's name.
int ToInteger(const std::string& text, const char* setting) {
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over here; a
    // minus sign it reads itself. For " +12" start is 1, digits is 2 and the value is 12.
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) start = text.size();
    std::size_t digits = start;
    if (digits < text.size() && text[digits] == '+') ++digits;
    int value = 0;
    const char* first = text.data() + digits;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole rest of the text has to be used up: "12px" stops at the "p" and is refused, as are
    // a blank text and a number too large for int.
    if (first == last || error != std::errc() || end != last) {
        throw ebank::TException(std::string(formtext::kSettingNotInteger) + " " + setting);
    }
    return value;
}

// The fallback family of a character set: Qt fonts carry no character set,
// so the CJK face of the configured script stands behind the named font.
QString CjkFamilyOf(std::uint8_t charSet) {
    switch (charSet) {
        case 134: return QStringLiteral("Noto Sans CJK SC");
        case 136: return QStringLiteral("Noto Sans CJK TC");
        default: return QString();
    }
}

// The names are compared exactly. Any other language gives 0, for which CjkFamilyOf adds no
// fallback family.
std::uint8_t CharSetOf(const std::string& language) {
    if (language == "Simplified Chinese") return 134;
    if (language == "Traditional Chinese") return 136;
    return 0;
}

// Sets a translated text only when it changed, so edits keep their state.
void Retext(const QString& current, const std::function<void(const QString&)>& set) {
    // The setter is called before Retext returns and is not kept, so callers may capture loop
    // variables by reference. A code without a translation comes back unchanged and sets nothing.
    if (current.isEmpty()) return;
    const QString translated = TBaseForm::Translate(current);
    if (translated != current) set(translated);
}

void TranslateTreeItem(QTreeWidgetItem* item) {
    for (int column = 0; column < item->columnCount(); ++column) {
        Retext(item->text(column), [&](const QString& text) { item->setText(column, text); });
    }
    // Goes down to every level of the tree, so nodes that are collapsed are translated too.
    for (int child = 0; child < item->childCount(); ++child) TranslateTreeItem(item->child(child));
}

bool TakesTypedText(const QWidget* control) {
    // Any echo mode other than Normal hides or alters what is typed, so such a line edit is left
    // out of the input-method handling.
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->echoMode() == QLineEdit::Normal;
    return qobject_cast<const QTextEdit*>(control) != nullptr || qobject_cast<const QPlainTextEdit*>(control) != nullptr;
}

QPointer<QWidget>& MainFormPointer() {
    // The QPointer turns null when the main window is destroyed, so MainForm returns null
    // afterwards instead of a dangling pointer.
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

TBaseForm::TBaseForm(QWidget* owner) : QDialog(owner) {
    QFont font(QStringLiteral("Noto Sans CJK SC"), 9);
    setFont(font);
    // Installed on the application, the filter sees key presses before the focused control does.
    // It also sees the events of other windows, which is why eventFilter checks where the focus
    // is.
    qApp->installEventFilter(this);
}

TBaseForm::~TBaseForm() {
    // A window deleted while registered takes its handle out of the store.
    if (registeredAs_.empty()) return;
    // The stored name is used because the derived part is already gone here: metaObject() would
    // now answer with TBaseForm's own class.
    RunGuarded([this] {
        const PubInfoIntf* store = Store();
        // Windows of one class share a name in the store, so the handle is cleared only while it
        // still points to this window and not to a later one.
        if (store != nullptr && store->GetHandle(registeredAs_) == this) store->SetHandle(registeredAs_, nullptr);
    });
}

void TBaseForm::FinishConstruction() {
    // SetCaptions is pure virtual and cannot run from the base constructor, hence this separate
    // step. The flag is set before the call, so a second call does nothing.
    if (constructed_) return;
    constructed_ = true;
    SetCaptions();
}

std::string TBaseForm::Translate(const std::string& code) {
    if (code.empty() || gTranslateIntf == nullptr || !gTranslateIntf->IsBound()) return code;
    std::string text = gTranslateIntf->Translate(code);
    return text.empty() ? code : text;
}

QString TBaseForm::Translate(const QString& code) { return QString::fromStdString(Translate(code.toStdString())); }

QWidget* TBaseForm::MainForm() { return MainFormPointer().data(); }

void TBaseForm::SetMainForm(QWidget* window) { MainFormPointer() = window; }

// --- showing ---------------------------------------------------------------

void TBaseForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    RunGuarded([this] { FormShow(); });
    PlaceOnScreen();
    placeWhenFramed_ = isWindow();
    if (placeWhenFramed_) StartSettling();
}

void TBaseForm::StartSettling() {
    placeSettling_.start();
    // One more look once the manager has settled, should no event follow its last move.
    QTimer::singleShot(kPlaceSettleMs, this, [this] {
        if ((placeWhenFramed_ || placeWhenExposed_) && !placeQueued_) PlaceUntilInPlace();
    });
}

void TBaseForm::PlaceUntilInPlace() {
    placeQueued_ = false;
    if (!isVisible() || isMinimized() || !isWindow()) return;
    if (placeWhenFramed_ && frameGeometry() == geometry()) return;  // no frame yet
    const bool settled = !placeSettling_.isValid() || placeSettling_.elapsed() >= kPlaceSettleMs;
    if (KeepFrameOnScreen(*this) && settled) placeWhenFramed_ = placeWhenExposed_ = false;
}

void TBaseForm::PlaceOnScreen() {
    if (isWindow() && isVisible()) KeepFrameOnScreen(*this);
}

void TBaseForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // The window system maps it again after the state changed: placed then.
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
        placeWhenExposed_ = true;
        StartSettling();
    }
}

// The BeforeShow hooks come first so that codes they put into controls are still translated.
// NotifyShown is last: when an earlier step throws, the host is not told that the window was
// shown.
void TBaseForm::FormShow() {
    BeforeShow1();
    BeforeShow2();
    ApplyAll();
    AfterShow();
    NotifyShown();
}

void TBaseForm::ApplyAll() {
    // Without a configuration store the window keeps its design texts and look.
    if (Store() == nullptr) return;
    // The skin reaches every control through the window's style sheet, so
    // no control is handed the skin on its own.
    TranslateControls();
    TranslateActionsAndMenus();
    AfterTranslate();
    ReadFontSettings();
    ApplyFontsRecursive();
    LoadSkin();
    ReadImeSettings();
    ApplyIme();
    // Registration comes last, so a window whose settings could not be read does not enter the
    // store at this showing.
    RegisterWindow();
}

void TBaseForm::AfterShow() {
    // The skin form's menu and caption settings have no counterpart: menus
    // are widgets of the window and got the configured font with it.
    keyPreview_ = true;
}

// Tells the window's own objects from those of dialogs nested below it, which do this work for
// themselves. With a button inside a child dialog, the walk from the button meets that dialog
// before this window and gives false.
bool TBaseForm::BelongsHere(const QObject* object) const {
    for (const QObject* node = object; node != nullptr; node = node->parent()) {
        if (node == this) return true;
        // The starting object is exempt from the test, so a nested dialog itself still counts as
        // belonging here. TranslateControls therefore leaves dialogs out on its own.
        if (node != object && qobject_cast<const QDialog*>(node) != nullptr) return false;
    }
    return false;
}

// --- translation -----------------------------------------------------------

void TBaseForm::TranslateControls() {
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (!BelongsHere(control) || qobject_cast<QDialog*>(control) != nullptr) continue;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            TranslateGraphicControl(label);
        } else {
            TranslateControl(control);
        }
    }
    // findChildren does not include the window itself, so its title and hint are handled
    // separately.
    TranslateControl(this);
}

void TBaseForm::TranslateControl(QWidget* control) {
    // The window is tested first because only its title is wanted. This chain covers controls with
    // a single text; the one after the tool tip covers those that keep texts in items, columns or
    // pages.
    if (control == this) {
        Retext(windowTitle(), [this](const QString& text) { setWindowTitle(text); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        Retext(button->text(), [button](const QString& text) { button->setText(text); });
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        Retext(group->title(), [group](const QString& text) { group->setTitle(text); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        Retext(edit->text(), [edit](const QString& text) { edit->setText(text); });
    }
    Retext(control->toolTip(), [control](const QString& text) { control->setToolTip(text); });

    if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        if (QTreeWidgetItem* header = tree->headerItem()) {
            for (int column = 0; column < header->columnCount(); ++column) {
                Retext(header->text(column), [&](const QString& text) { header->setText(column, text); });
            }
        }
        for (int item = 0; item < tree->topLevelItemCount(); ++item) TranslateTreeItem(tree->topLevelItem(item));
    } else if (auto* table = qobject_cast<QTableWidget*>(control)) {
        for (int column = 0; column < table->columnCount(); ++column) {
            // A column that was never given a header item returns null and shows Qt's default
            // number, so there is nothing to translate.
            if (QTableWidgetItem* header = table->horizontalHeaderItem(column)) {
                Retext(header->text(), [header](const QString& text) { header->setText(text); });
            }
        }
    } else if (auto* pages = qobject_cast<QTabWidget*>(control)) {
        for (int page = 0; page < pages->count(); ++page) {
            Retext(pages->tabText(page), [&](const QString& text) { pages->setTabText(page, text); });
            Retext(pages->tabToolTip(page), [&](const QString& text) { pages->setTabToolTip(page, text); });
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        for (int item = 0; item < combo->count(); ++item) {
            Retext(combo->itemText(item), [&](const QString& text) { combo->setItemText(item, text); });
        }
    }
}

void TBaseForm::TranslateGraphicControl(QLabel* label) {
    const QString caption = label->text();
    // A label without the property yields 0 and is treated as an ordinary label.
    if (label->property("Tag").toInt() == kColonLabelTag) {
        // The test for a final ":" keeps repeated showings from adding another: the first turns a
        // caption into its translation plus ":", and later ones leave it alone.
        if (!caption.isEmpty() && !caption.endsWith(QLatin1Char(':'))) {
            label->setText(Translate(caption) + QLatin1Char(':'));
        }
    } else {
        Retext(caption, [label](const QString& text) { label->setText(text); });
    }
    Retext(label->toolTip(), [label](const QString& text) { label->setToolTip(text); });
}

void TBaseForm::TranslateActionsAndMenus() {
    // Menus, their sub-menus and the actions of the window are all actions
    // owned below it; a separator keeps its caption.
    const QList<QAction*> actions = findChildren<QAction*>();
    for (QAction* action : actions) {
        if (!BelongsHere(action) || action->isSeparator() || action->text() == QLatin1String("-")) continue;
        Retext(action->text(), [action](const QString& text) { action->setText(text); });
        // An action without a tool tip of its own reports one made from its text, so this may look
        // up the text that was just translated.
        Retext(action->toolTip(), [action](const QString& text) { action->setToolTip(text); });
    }
}

// --- fonts, skin, input method ----------------------------------------------

void TBaseForm::ReadFontSettings() {
    // A missing or malformed size throws here. The translation is done by then, but fonts, skin,
    // input method and registration are skipped for this showing.
    fontSize_ = ToInteger(SysConfigValue("APPLICATION.FONT", "Size"), "APPLICATION.FONT/Size");
    fontName_ = QString::fromStdString(SysConfigValue("APPLICATION.FONT", "Name"));
    charSet_ = CharSetOf(SysConfigValue("APPLICATION.LANG", "Language"));
}

void TBaseForm::ApplyFontsRecursive() {
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (BelongsHere(control)) ApplyFonts(control);
    }
    ApplyFonts(this);
}

void TBaseForm::ApplyFonts(QWidget* control) const {
    // Starting from the control's own font keeps its weight and slant. A size of 0 or an empty
    // name leaves that part as it was; -12 gives a height of 12 pixels.
    QFont font = control->font();
    // As the settings count it: points above 0, a pixel height below.
    if (fontSize_ > 0) font.setPointSize(fontSize_);
    if (fontSize_ < 0) font.setPixelSize(-fontSize_);
    if (!fontName_.isEmpty()) {
        // The configured font stays first and the CJK family serves the characters it lacks. With
        // "Noto Sans CJK SC" configured and character set 134 both are the same, and the list
        // keeps one entry.
        QStringList families{fontName_};
        const QString cjk = CjkFamilyOf(charSet_);
        if (!cjk.isEmpty() && cjk != fontName_) families.append(cjk);
        font.setFamilies(families);
    }
    if (font != control->font()) control->setFont(font);
}

std::string TBaseForm::GetStylePrefix() const {
    const std::string style = SysConfigValue("APPLICATION.STYLE", "Style");
    return style.empty() ? std::string("SK00_") : style + "_";
}

void TBaseForm::LoadSkin() {
    const PubInfoIntf* store = Store();
    if (store == nullptr) return;
    // An empty style gives the key "SK00_FileName". Folder and file name are joined as they are,
    // so the folder value has to end with its separator.
    const std::string fileName = store->GetIniValue("PATTERN_DATA", "PATTERN.STYLES", GetStylePrefix() + "FileName");
    const std::string folder = store->GetField("ENVIRONMENT", "ENV.SKIN").GetValue();
    QFile skin(QString::fromStdString(folder + fileName));
    // An empty file name leaves just the folder, which isFile() refuses. In every refused case the
    // window keeps the style sheet it already has.
    if (!QFileInfo(skin).isFile() || !skin.open(QIODevice::ReadOnly)) return;
    setStyleSheet(QString::fromUtf8(skin.readAll()));
}

void TBaseForm::ReadImeSettings() {
    const std::string name = SysConfigValue("APPLICATION.OPERATOR", "ImeName");
    imeName_ = QString::fromStdString(name.empty() ? std::string(kDefaultImeName) : name);
    // Stricter than IsSwitchedOn: only exactly "1" turns the handling on, and a missing setting
    // leaves it off.
    imeOff_ = SysConfigValue("APPLICATION.OPERATOR", "ControlWithImeName") != "1";
}

void TBaseForm::ApplyIme() {
    if (imeOff_) return;
    // Which input method runs is the desktop's choice; a window can only let
    // its text controls take one. Password entries never do.
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (!BelongsHere(control) || !TakesTypedText(control)) continue;
        control->setAttribute(Qt::WA_InputMethodEnabled, true);
        control->setProperty("ImeName", imeName_);
    }
}

void TBaseForm::RegisterWindow() {
    const PubInfoIntf* store = Store();
    if (store == nullptr) return;
    // The name of the most derived class is remembered because the destructor can no longer ask
    // for it. A second window of the same class replaces the first under this name.
    registeredAs_ = metaObject()->className();
    store->SetHandle(registeredAs_, this);
}

// --- keyboard --------------------------------------------------------------

bool TBaseForm::IsSimulateTab() const { return IsSwitchedOn(SysConfigValue("APPLICATION.OPERATOR", "SimulateTab")); }

bool TBaseForm::IsUpDownControl(const std::string& className) const {
    return IsSwitchedOn(SysConfigValue("CONTROL.UPDOWN", className));
}

bool TBaseForm::IsReturnControl(const std::string& className) const {
    return IsSwitchedOn(SysConfigValue("CONTROL.RETURN", className));
}

// A control counts as listed when its class or one of its base classes is,
// so a subclass keeps the keys of the control it extends.
bool TBaseForm::IsSpecialControl(const QWidget* control) const {
    // The walk ends after QObject. Listing QAbstractButton therefore covers a QPushButton, and
    // listing QWidget would cover every control.
    for (const QMetaObject* type = control->metaObject(); type != nullptr; type = type->superClass()) {
        if (IsUpDownControl(type->className()) || IsReturnControl(type->className())) return true;
    }
    return false;
}

void TBaseForm::FormKeyDown(QObject* /*sender*/, int& key, Qt::KeyboardModifiers shift) {
    QWidget* active = QApplication::focusWidget();
    if (active == nullptr || active->window() != this) return;
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!arrow && !enter) return;
    // A listed control, such as one that needs the arrows itself, keeps these keys; holding Shift
    // moves the focus out of it all the same.
    if (IsSpecialControl(active) && !shift.testFlag(Qt::ShiftModifier)) return;
    if (!IsSimulateTab()) return;
    // Only Up goes backwards; Down and both Enter keys go forwards, and Shift does not reverse the
    // direction.
    const bool forward = key != Qt::Key_Up;
    // The 0 tells eventFilter that the key was used, so the control never receives it.
    key = 0;
    focusNextPrevChild(forward);
}

bool TBaseForm::eventFilter(QObject* watched, QEvent* event) {
    // A key that a control ignores is offered to its parents in turn, and the filter sees each
    // delivery. Comparing with the focus widget lets only the first one act, and also ensures that
    // the widget used next is not null.
    if (event->type() == QEvent::KeyPress && keyPreview_ && watched == QApplication::focusWidget() &&
        QApplication::focusWidget()->window() == this) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = keyEvent->key();
        RunGuarded([&] { FormKeyDown(watched, key, keyEvent->modifiers()); });
        if (key == 0) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- closing and messages ----------------------------------------------------

bool TBaseForm::ApproveClose() {
    // finished is set only after FormClose has returned, so a failure inside it counts as a
    // refusal and the window stays open.
    TCloseAction action = TCloseAction::Hide;
    bool finished = false;
    RunGuarded([&] {
        FormClose(action);
        finished = true;
    });
    return finished && action != TCloseAction::None;
}

void TBaseForm::done(int result) {
    // closeEvent sets the flag when it already has the approval, so FormClose is not run twice for
    // one closing. It is cleared at once, and the next closing asks again.
    if (!closeApproved_ && !ApproveClose()) return;
    closeApproved_ = false;
    QDialog::done(result);
}

void TBaseForm::closeEvent(QCloseEvent* event) {
    if (!ApproveClose()) {
        event->ignore();
        return;
    }
    closeApproved_ = true;
    // Closing by the title bar or close() ends the dialog with the result Rejected, as Cancel
    // would.
    done(QDialog::Rejected);
    event->accept();
}

void TBaseForm::FormClose(TCloseAction& /*action*/) {
    // Unregisters whatever the action holds, so an override that may keep the window open has to
    // decide before it calls this. Clearing the name leaves the destructor nothing to undo.
    if (const PubInfoIntf* store = Store()) {
        store->SetHandle(metaObject()->className(), nullptr);
        registeredAs_.clear();
    }
    NotifyClosed();
}

bool TBaseForm::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(WM_QN_RELOADSKIN)) {
        RunGuarded([this] { OnReloadSkinMessage(); });
        return true;
    }
    if (event->type() == QEvent::WindowActivate) RunGuarded([this] { OnActivateMessage(); });
    const bool handled = QDialog::event(event);
    // The frame the window manager added is known from the move it causes.
    // The frame the window manager added, or its place for a restored
    // window, is known from the moves and exposures that follow; the window
    // is checked at each until it was found in place once.
    const bool placing = event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                         event->type() == QEvent::Expose || event->type() == QEvent::WindowActivate;
    if (placing && (placeWhenFramed_ || placeWhenExposed_) && !placeQueued_) {
        placeQueued_ = true;
        QMetaObject::invokeMethod(this, &TBaseForm::PlaceUntilInPlace, Qt::QueuedConnection);
    }
    return handled;
}

void TBaseForm::NotifyShown() { SendToHost(WM_QN_FORMSHOWN); }

void TBaseForm::NotifyClosed() { SendToHost(WM_QN_FORMCLOSED); }

void TBaseForm::OnActivateMessage() {
    // An activation that arrives after the window closed is none.
    if (isVisible()) SendToHost(WM_QN_FORMACTIVATED);
}

// The fonts are applied again with the values of the last ApplyAll; changed font settings take
// effect only at the next showing.
void TBaseForm::OnReloadSkinMessage() {
    LoadSkin();
    ApplyFontsRecursive();
}

void TBaseForm::SendToHost(int message) {
    const PubInfoIntf* store = Store();
    if (tag_ == 0 || store == nullptr) return;
    // The store holds a plain handle, so LiveHost decides whether it still stands for a usable
    // host; null means nobody is told.
    QObject* host = formhost::LiveHost(store->GetHandle(kHostWindowHandleName));
    if (host == nullptr) return;
    TQnFormMessage notice(message, this, tag_);
    // sendEvent returns only after the host has handled the event, so the notice can live on the
    // stack and this window still exists when a closing is reported.
    QCoreApplication::sendEvent(host, &notice);
}
