/*
 * Downloads a certificate in one pass that begins with a timer and ends with the window closing.
 * Each showing arms the timer, whose handler reads the machine information into m_machineInfo and
 * starts the bank channel. The download button then checks the two inputs, builds key material
 * from that same m_machineInfo, probes the target folder and only then sends the request. A
 * refusal or reported failure up to the bank's answer leaves the window open for another try with
 * a fresh key pair; once storing has been attempted, the window closes whatever the outcome.
 */
#include "server/forms/Qncertmanage.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>

#include <filesystem>

#include "components/zrx/zrx_edit.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/main/file_io.h"
#include "intf/Qnlog.h"
#include "intf/Safecomintf.h"
#include "platform/pem_text.h"
#include "platform/text_codec.h"
#include "server/Cermoduleintf.h"
#include "server/Cloudcertpair.h"
#include "server/Qnserver_globals.h"
#include "server/Qnutil_main.h"
#include "server/Usbkeyhelper.h"
#include "server/controls/passguard.h"
#include "server/forms/Qnmessages.h"
#include "server/forms/Qnpassguardsupport.h"
#include "server/forms/Qnwindowsupport.h"
#include "ui_Qncertmanage.h"

namespace {

// Both limits count GBK bytes, not characters, so a Chinese character uses up two of them.
constexpr std::size_t kMaxOrgNoBytes = 18;
constexpr std::size_t kMaxDownCodeBytes = 8;
constexpr char kRequestSubject[] = "CN=ECSERVER";
constexpr char kDownloadFailed[] = "下载证书失败";
constexpr char kWriteFailed[] = "证书写入失败, 请确保以管理员身份下载证书。";
constexpr char kDownloaded[] = "证书下载成功";

// What the request carries and what is stored beside the certificate.
struct KeyMaterial {
    std::string protectedKey;  // the private-key PEM under SM4 with the machine's key
    std::string requestBody;   // the PKCS#10 request's Base64 lines
};

// A null module pointer becomes ET16029. The click handler calls this inside its try block, so the
// failure reaches ShowFailure like one from the key generation.
const CerModuleIntf& Crypto() {
    if (gCerModuleIntf == nullptr) throw ebank::TException("ET16029");
    return *gCerModuleIntf;
}

KeyMaterial MakeKeyMaterial(const CerModuleIntf& crypto, const std::string& machineInfo) {
    const std::string pair = crypto.GenerateSM2KeyPair();
    // The pair arrives as one text, public key, '|', private key, and is cut at the first '|'. PEM
    // text holds no such character, so the cut cannot fall inside a key.
    const std::size_t separator = pair.find('|');
    if (separator == std::string::npos) throw ebank::TException("ET16030");
    std::string publicKey = pair.substr(0, separator);
    // The public key goes to the request without the line feed that ends its PEM.
    if (!publicKey.empty() && publicKey.back() == '\n') publicKey.pop_back();
    const std::string privateKey = pair.substr(separator + 1);
    Log("生成公钥和私钥", "");

    const std::string digest = crypto.SM3HashData(machineInfo.data(), static_cast<int>(machineInfo.size()));
    Log("生成32位哈希值", "");
    // FoldKeyHalves writes through a raw pointer, so the buffer needs its full size beforehand. It
    // is half the digest: 32 bytes give the 16 that an SM4 key takes. The key is not returned in
    // KeyMaterial; the same machine information yields it again.
    std::string key(digest.size() / 2, '\0');
    FoldKeyHalves(digest, reinterpret_cast<unsigned char*>(key.data()));

    KeyMaterial material;
    material.protectedKey = crypto.SM4EncryptData(privateKey.data(), static_cast<int>(privateKey.size()), key.data(),
                                                  static_cast<int>(key.size()), 0, 0);
    Log("生成加密的私钥", "");

    material.requestBody = platform::PemBody(crypto.GenerateCertRequest(publicKey, privateKey, kRequestSubject, "SM3"));
    if (material.requestBody.empty()) throw ebank::TException("ET16030");
    Log("生成P10", "");
    return material;
}

// Whether a file can be made in the folder, so that an issued certificate
// is not lost for want of a place to keep it.
bool FolderTakesFiles(const std::string& folder) {
    if (!QFileInfo(QString::fromStdString(folder)).isDir()) return false;
    // A directory check alone says nothing about write permission, so a file is really created.
    // QTemporaryFile fills in the X's with a free name and deletes the file when probe goes out of
    // scope.
    QTemporaryFile probe(QString::fromStdString(folder) + QStringLiteral("/.qn-probe-XXXXXX"));
    return probe.open();
}

}  // namespace

TCertManageForm::TCertManageForm(QWidget* owner) : TCertManageForm(owner, GetExeFolder()) {}

TCertManageForm::TCertManageForm(QWidget* owner, std::string programFolder)
    : TBaseForm(owner), ui_(std::make_unique<Ui::CertManageForm>()), programFolder_(std::move(programFolder)) {
    ui_->setupUi(this);
    m_lblOrgNo = ui_->m_lblOrgNo;
    m_lblDownLoadCode = ui_->m_lblDownLoadCode;
    m_edOrgNo = ui_->m_edOrgNo;
    m_edDownCode = ui_->m_edDownCode;
    m_btnDownLoad = ui_->m_btnDownLoad;
    m_close = ui_->m_close;
    setFixedSize(size());
    m_tmrInit = new QTimer(this);
    m_tmrInit->setSingleShot(true);
    m_tmrInit->setInterval(100);
    m_passGuard = std::make_unique<TPassGuard>();

    connect(m_tmrInit, &QTimer::timeout, this, Guarded(this, &TCertManageForm::m_tmrInitTimer));
    connect(m_btnDownLoad, &QPushButton::clicked, this, Guarded(this, &TCertManageForm::m_btnDownLoadClick));
    connect(m_close, &QPushButton::clicked, this, Guarded(this, &TCertManageForm::m_closeClick));
    FinishConstruction();
}

TCertManageForm::~TCertManageForm() = default;

// Starting a running timer restarts it, so a quick second showing still gives one run. The base
// version is not called, which leaves its keyboard settings out of this window.
void TCertManageForm::AfterShow() { m_tmrInit->start(); }

// Without the leading :: the member would hide the free function of the same name.
std::string TCertManageForm::GetMachineInfo() const { return ::GetMachineInfo(*m_passGuard); }

void TCertManageForm::m_tmrInitTimer() {
    m_tmrInit->stop();
    m_machineInfo = GetMachineInfo();
    StartBankChannel(m_machineInfo);
}

bool TCertManageForm::CheckInput() {
    struct Check {
        TZRXEdit* edit;
        std::size_t maxBytes;
        const char* empty;
        const char* tooLong;
    };
    const Check checks[] = {
        {m_edOrgNo, kMaxOrgNoBytes, "组织机构代码不能为空", "组织机构代码长度不能大于18"},
        {m_edDownCode, kMaxDownCodeBytes, "下载码不能为空", "下载码不能大于8"},
    };
    // The first failing row decides the message and takes the focus; later rows are not looked at.
    // Nine Chinese characters are 18 GBK bytes and pass as an organisation code, ten are 20 and
    // are refused.
    for (const Check& check : checks) {
        const std::string text = check.edit->text().toStdString();
        const char* refusal = text.empty() ? check.empty
                              : platform::GbkLength(text) > check.maxBytes ? check.tooLong
                                                                          : nullptr;
        if (refusal == nullptr) continue;
        ShowWarningMessage(refusal);
        check.edit->setFocus();
        return false;
    }
    return true;
}

void TCertManageForm::m_btnDownLoadClick() {
    if (!CheckInput()) return;
    ebank::EBStream request;
    request.SetField("ORGNO", m_edOrgNo->text().toStdString());
    request.SetField("DOWNCODE", m_edDownCode->text().toStdString());

    KeyMaterial material;
    try {
        const CerModuleIntf& crypto = Crypto();
        crypto.Initialize();
        material = MakeKeyMaterial(crypto, m_machineInfo);
    } catch (const ebank::TException& failure) {
        ShowFailure(failure, this);
        return;
    }
    request.SetField("PKCS10", material.requestBody);

    // A download code is good for one certificate only: with no place to
    // store it, the certificate is not asked for.
    if (!FolderTakesFiles(std::filesystem::path(CloudCertificatePairPath(programFolder_)).parent_path().string())) {
        ShowErrorMessage(kWriteFailed, this);
        return;
    }

    ebank::EBStream reply;
    try {
        reply = SafeCom().SendStream("ESCERMNG", request);
    } catch (const ebank::TException& failure) {
        ShowFailure(failure, this);
        return;
    }
    const std::string certificate = reply.GetValue("SIGNCERTPEM");
    const std::string status = reply.GetValue("status");
    // Only this exact status counts as success. An empty one is refused too, unlike in
    // RaiseBankRefusal, which lets a reply without a status pass.
    if (status != "AAAAAAA") {
        Log("错误码: ", status);
        ShowErrorMessage(kDownloadFailed, this);
        return;
    }

    if (StoreFiles(certificate, material.protectedKey)) {
        ShowWarningMessage(kDownloaded, this);
    } else {
        ShowErrorMessage(kWriteFailed, this);
    }
    // Closes after a failed write as well: the download code is spent by then, so another click
    // with it could not bring a certificate.
    close();
}

bool TCertManageForm::StoreFiles(const std::string& certificate, const std::string& protectedKey) const {
    return StoreCloudCertificatePair(programFolder_, {certificate, protectedKey});
}

void TCertManageForm::m_closeClick() { close(); }
