/*
 * Fills the about box in stages. The constructor binds the designed widgets and connects the
 * clicks, SetCaptions puts in text ids, FormShow writes the version, system and memory lines, and
 * AfterShow adds the web address and the module list. The address label doubles as storage: a
 * click reads the address back from its text. Without the public info component the version,
 * address and list stay empty.
 */
#include "server/forms/Qnaboutform.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QUrl>

#include "components/zrx/zrx_label.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "server/Comfileattr.h"
#include "server/forms/Qnapplication.h"
#include "server/forms/Qnpictures.h"
#include "ui_Qnaboutform.h"

namespace {

// Uses gPubInfoIntf without a null test, so callers must test it first, as FillModuleList does.
std::string StoreField(const char* name) { return gPubInfoIntf->GetField("ENVIRONMENT", name).GetValue(); }

// The settings name the bank's own site; only a web address is opened, so
// the setting can never start a program.
bool IsWebAddress(const QUrl& url) {
    // QUrl lower-cases the scheme, so "HTTPS" passes as well; an address without a scheme, or one
    // such as "file", is refused.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* owner) : TBaseForm(owner), ui_(std::make_unique<Ui::FrmAbout>()) {
    ui_->setupUi(this);
    m_imgabout = ui_->m_imgabout;
    m_imgbank = ui_->m_imgbank;
    m_imgQendo = ui_->m_imgQendo;
    ShowSkinPicture(*m_imgabout, "about.svg");
    ShowSkinPicture(*m_imgbank, "banklogo.svg");
    ShowSkinPicture(*m_imgQendo, "productlogo.svg");
    m_lblname = ui_->m_lblname;
    m_lblcopyright = ui_->m_lblcopyright;
    m_lblinfo = ui_->m_lblinfo;
    m_ltvmodule = ui_->m_ltvmodule;
    m_lbladdress = ui_->m_lbladdress;
    m_lblsupport = ui_->m_lblsupport;
    m_lblos = ui_->m_lblos;
    m_lblmemory = ui_->m_lblmemory;
    m_bvlline = ui_->m_bvlline;
    m_lblwebsite = ui_->m_lblwebsite;
    m_btnok = ui_->m_btnok;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Freezes the size that setupUi has just applied, so this must come after it.
    setFixedSize(size());
    m_ltvmodule->header()->resizeSection(0, 200);
    m_ltvmodule->header()->resizeSection(1, 160);
    m_lblwebsite->setCursor(Qt::PointingHandCursor);
    connect(m_btnok, &QPushButton::clicked, this, &TFrmAbout::m_btnokClick);
    // Guarded because an exception from a slot must not travel through Qt's signal code.
    connect(m_lblwebsite, &TZRXLabel::clicked, this, [this] { RunGuarded([this] { m_lblwebsiteClick(); }); });
    FinishConstruction();
    // FillModuleList uses this object without a test, so the list can be filled only after this
    // point.
    fileOptions_ = std::make_unique<TFileOptions>();
}

// Defined here because destroying the unique_ptr members needs the full types, which the header
// only forward-declares.
TFrmAbout::~TFrmAbout() = default;

void TFrmAbout::SetCaptions() {
    setWindowTitle(QStringLiteral("UI12032"));
    // For the name, system and memory labels this is a first text; FormShow later writes the
    // translated caption together with the value.
    m_lblname->setText(QStringLiteral("UI12033"));
    m_lblcopyright->setText(QStringLiteral("UI12034"));
    m_lblinfo->setText(QStringLiteral("UI12035"));
    m_ltvmodule->setHeaderLabels({QStringLiteral("UI12136"), QStringLiteral("UI12137")});
    m_lbladdress->setText(QStringLiteral("UI12128"));
    m_lblsupport->setText(QStringLiteral("UI12131"));
    m_lblos->setText(QStringLiteral("UI12036"));
    m_lblmemory->setText(QStringLiteral("UI12037"));
    m_btnok->setText(QStringLiteral("UI12002"));
}

void TFrmAbout::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the lines are filled only when the program itself shows the box.
    if (!event->spontaneous()) RunGuarded([this] { FormShow(); });
}

void TFrmAbout::AfterShow() {
    const std::string site = gPubInfoIntf != nullptr
                                 ? gPubInfoIntf->GetIniValue("SYSCONFIG_DATA", "APPLICATION.WEBSITE", "WebHomepage")
                                 : std::string();
    m_lblwebsite->setText(QString::fromStdString(site));
    FillModuleList();
}

void TFrmAbout::FormShow() {
    // Each line is its caption followed by the value, however often the box is shown.
    const std::string version =
        gPubInfoIntf != nullptr ? gPubInfoIntf->GetIniValue("SYSCFG_DATA", "Application", "Version") : std::string();
    m_lblname->setText(Translate(QStringLiteral("UI12033")) + QString::fromStdString(version));
    std::string system;
    // When the system name cannot be read, the label keeps the caption it already has.
    if (GetOsName(system)) {
        m_lblos->setText(Translate(QStringLiteral("UI12036")) + ' ' + QString::fromStdString(system));
    }
    std::string memory;
    GetMemorySize(memory);
    // The result of GetMemorySize is not tested: an empty text counts as "0" and shows "0.000 GB",
    // while "16384" shows "16.384 GB". Text that does not start with a number makes stoll throw,
    // which the guard in showEvent reports.
    const double gigabytes = static_cast<double>(std::stoll(memory.empty() ? "0" : memory)) * 0.001;
    m_lblmemory->setText(Translate(QStringLiteral("UI12037")) + ' ' + QString::asprintf("%5.3f", gigabytes) +
                         QStringLiteral(" GB"));
}

void TFrmAbout::FillModuleList() {
    // Emptied first so that showing the box again does not list the modules twice.
    m_ltvmodule->clear();
    if (gPubInfoIntf == nullptr) return;
    ebank::Row files;
    const std::string mainFolder = StoreField("ENV.MAINDIR");
    // Packages of the design's runtime have no counterpart here.
    for (const char* extension : {kProgramExtension, kLibraryExtension}) {
        fileOptions_->ScanDirectory(mainFolder, "*", files, extension);
        AddRowToList(files);
    }
    fileOptions_->ScanDirectory(StoreField("ENV.PLUGIN"), "*", files, kLibraryExtension);
    AddRowToList(files);
}

void TFrmAbout::AddRowToList(const ebank::Row& row) {
    for (auto field = row.FieldsBegin(); field != row.FieldsEnd(); ++field) {
        // Constructing the item with the tree as parent appends it and gives the tree ownership,
        // so nothing here deletes it.
        auto* item = new QTreeWidgetItem(m_ltvmodule);
        item->setText(0, QString::fromStdString(field->first));
        item->setText(1, QString::fromStdString(field->second.GetValue()));
    }
}

// The leading :: selects the global function; without it the name would find this member and call
// itself without end.
bool TFrmAbout::GetOsName(std::string& name) const { return ::GetOsName(name); }

bool TFrmAbout::GetMemorySize(std::string& size) const { return ::GetMemorySize(size); }

void TFrmAbout::m_btnokClick() { close(); }

void TFrmAbout::m_lblwebsiteClick() {
    const QString site = m_lblwebsite->text();
    if (site.isEmpty()) return;
    // Strict parsing makes a malformed address invalid instead of letting Qt repair it;
    // IsWebAddress then refuses it and the click does nothing.
    const QUrl url(site, QUrl::StrictMode);
    if (IsWebAddress(url)) QDesktopServices::openUrl(url);
}
