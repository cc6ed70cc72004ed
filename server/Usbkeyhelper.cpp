/*
 * Reads the stored certificate and private key, checks that they belong together and offers them
 * as a single list row. AddCloudCertificate does this in one pass: read the pair, bring the key up
 * to the current machine information, get the subject, compare key and certificate, add the row.
 * The row comes last, so a failure at an earlier step leaves the list empty.
 */
#include "server/Usbkeyhelper.h"

#include <strings.h>

#include "ebank/exception.h"
#include "ebank/main/file_io.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "platform/com_counter.h"
#include "platform/pem_text.h"
#include "server/Cermoduleintf.h"
#include "server/Cloudcertpair.h"
#include "server/Cloudkeyupgrade.h"
#include "server/Qnserver_globals.h"
#include "server/Qnutil_main.h"
#include "server/controls/legacy_machine_information.h"

namespace {

constexpr const char kBinSegment[] = "/Bin/";

std::size_t FindBinSegment(const std::string& folder) {
    const std::size_t length = sizeof(kBinSegment) - 1;
    // Adding the length to i, rather than subtracting it from the size, keeps a folder shorter
    // than the segment from wrapping the unsigned arithmetic.
    for (std::size_t i = 0; i + length <= folder.size(); ++i) {
        if (strncasecmp(folder.c_str() + i, kBinSegment, length) == 0) return i;
    }
    return std::string::npos;
}

// "/opt/qn/Bin/" gives "/opt/qn/SysProp/cloudCer.cer"; "/opt/qn/" has no such segment and gives
// "/opt/qn/../SysProp/cloudCer.cer".
std::string SysPropFile(const std::string& programFolder, const std::string& fileName) {
    const std::size_t bin = FindBinSegment(programFolder);
    if (bin == std::string::npos) return programFolder + "../SysProp/" + fileName;
    std::string path = programFolder;
    path.replace(bin, sizeof(kBinSegment) - 1, "/SysProp/" + fileName);
    return path;
}

}  // namespace

CloudCertificateFiles CloudCertificatePaths(const std::string& programFolder) {
    return {SysPropFile(programFolder, "cloudCer.cer"), SysPropFile(programFolder, "encryptKey.key")};
}

TUsbKeyHelper::TUsbKeyHelper() : TUsbKeyHelper(GetExeFolder()) {}

TUsbKeyHelper::TUsbKeyHelper(std::string programFolder) : programFolder_(std::move(programFolder)) {
    // Paired with the destructor's call; copying is deleted so that one initialisation is never
    // undone twice.
    platform::ComInitialize();
}

TUsbKeyHelper::~TUsbKeyHelper() { platform::ComUninitialize(); }

void TUsbKeyHelper::AddCloudCertificate(ebank::List& list, std::string* refusal) const {
    list.Clear();
    if (refusal != nullptr) refusal->clear();
    if (!cloudCertificate_) return;
    try {
        CloudCertificatePair stored;
        if (!ReadCloudCertificatePair(programFolder_, stored)) {
            Log("读取证书文件时失败，请联系技术人员", "");
        }
        const std::string& body = stored.certificate;
        const std::string pem = platform::CertificatePem(body);
        const std::string folder = programFolder_;
        // The earlier machine information is passed as a function, so adapters and files are read
        // only if the upgrade asks for them. The mismatch check and the row below use the returned
        // key, not the stored one.
        const std::string privateKey = UpgradedPrivateKey(
            stored.privateKey, gMachineInfo,
            [] { return controls::ReadLegacyMachineInformation(controls::SystemLegacyMachineSource()); },
            [&folder, &body](const std::string& resealed) {
                // Should the file not take it, this run still signs; the next one tries again.
                StoreCloudCertificatePair(folder, {body, resealed});
            });
        Log("正在获取DN", "");
        if (gCerModuleIntf == nullptr) throw ebank::TException("ET16029");
        const std::string subject = gCerModuleIntf->GetDnByCert(pem);
        const std::size_t commonName = subject.find("CN=");
        if (commonName == std::string::npos) throw ebank::TException("ET16036");
        // A key of another download cannot sign for this certificate.
        if (CloudCertificateKeyMismatch({body, privateKey}, gMachineInfo)) {
            Log("云证书与私钥不匹配", "");
            // The only failure that reaches the caller as a code; the others leave the refusal
            // empty and show just as an empty list.
            if (refusal != nullptr) *refusal = kCloudPairMismatch;
            return;
        }

        ebank::Row row;
        row.SetField(ebank::Field("DN", subject));
        // Takes everything from "CN=" to the end: "O=Bank,CN=Test,C=CN" gives "CN=Test,C=CN".
        row.SetField(ebank::Field("CN", subject.substr(commonName)));
        row.SetField(ebank::Field("ID", "1"));
        row.SetField(ebank::Field("CertIndex", pem + "|" + privateKey));
        row.SetField(ebank::Field("CSP", "5"));
        list.AddRow(row);
    } catch (...) {
        // The codes thrown above end here too and are not logged.
        Log("获取DN失败", "");
    }
}
