#include "server/Usbkeyhelper.h"

#include <strings.h>

#include "ebank/exception.h"
#include "ebank/main/file_io.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "platform/com_counter.h"
#include "platform/pem_text.h"
#include "server/Cermoduleintf.h"
#include "server/Cloudkeyupgrade.h"
#include "server/Qnserver_globals.h"
#include "server/Qnutil_main.h"
#include "server/controls/legacy_machine_information.h"

namespace {

constexpr const char kBinSegment[] = "/Bin/";

std::size_t FindBinSegment(const std::string& folder) {
    const std::size_t length = sizeof(kBinSegment) - 1;
    for (std::size_t i = 0; i + length <= folder.size(); ++i) {
        if (strncasecmp(folder.c_str() + i, kBinSegment, length) == 0) return i;
    }
    return std::string::npos;
}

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
    platform::ComInitialize();
}

TUsbKeyHelper::~TUsbKeyHelper() { platform::ComUninitialize(); }

void TUsbKeyHelper::AddCloudCertificate(ebank::List& list) const {
    list.Clear();
    if (!cloudCertificate_) return;
    try {
        const CloudCertificateFiles files = CloudCertificatePaths(programFolder_);
        std::string body;
        if (!ebank::ReadFileToString(files.certificate, body, "rb")) {
            Log("读取证书文件时失败，请联系技术人员", "");
        }
        const std::string pem = platform::CertificatePem(body);
        std::string privateKey;
        if (!ebank::ReadFileToString(files.privateKey, privateKey, "rb")) {
            Log("读取私钥文件时失败，请联系技术人员", "");
        }
        privateKey = UpgradedPrivateKey(files.privateKey, privateKey, gMachineInfo, [] {
            return controls::ReadLegacyMachineInformation(controls::SystemLegacyMachineSource());
        });
        Log("正在获取DN", "");
        if (gCerModuleIntf == nullptr) throw ebank::TException("ET16029");
        const std::string subject = gCerModuleIntf->GetDnByCert(pem);
        const std::size_t commonName = subject.find("CN=");
        if (commonName == std::string::npos) throw ebank::TException("ET16036");

        ebank::Row row;
        row.SetField(ebank::Field("DN", subject));
        row.SetField(ebank::Field("CN", subject.substr(commonName)));
        row.SetField(ebank::Field("ID", "1"));
        row.SetField(ebank::Field("CertIndex", pem + "|" + privateKey));
        row.SetField(ebank::Field("CSP", "5"));
        list.AddRow(row);
    } catch (...) {
        Log("获取DN失败", "");
    }
}
