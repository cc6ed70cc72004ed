#pragma once
// TfrmQnNetInfo: the network check window. While it is constructed it lists
// the workstation's network adapters and the configured proxy, and asks the
// bank server for its "HOSTS.TXT"; the window only shows the result.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ebank/row.h"
#include "intf/Qnutil.h"
#include "server/Qnhttpcheck.h"
#include "server/forms/Qnbaseform.h"

namespace Ui {
class frmQnNetInfo;
}
class QPlainTextEdit;
class QPushButton;

class TfrmQnNetInfo : public TBaseForm {
    Q_OBJECT

public:
    using AdapterReader = std::function<bool(NETWORK_INFORMATION&)>;
    // Adapters and client may be replaced (tests); the client defaults to
    // one that trusts the installation's bank CA.
    explicit TfrmQnNetInfo(QWidget* owner = nullptr, AdapterReader readAdapters = GetNetworkInformation,
                           std::unique_ptr<TQnHttp> http = nullptr);
    ~TfrmQnNetInfo() override;

    // Collects the lines of the check and appends them to the memo.
    void RunNetworkCheck();

    QPlainTextEdit* m_memoInfo;
    QPushButton* m_btnOk;

public slots:
    void m_btnOkClick();

protected:
    void SetCaptions() override;
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    // No base work; the memo is fitted so that its last line shows whole.
    void AfterShow() override;

private:
    void AddAdapterLines(const NETWORK_INFORMATION& adapters, std::vector<std::string>& lines) const;
    void AddProxyLines(const std::string& proxy, std::vector<std::string>& lines) const;
    void UseProxy(const ebank::Row& proxy);
    void AddServerLines(std::vector<std::string>& lines);

    std::unique_ptr<Ui::frmQnNetInfo> ui_;
    AdapterReader readAdapters_;
    std::unique_ptr<TQnHttp> http_;
};
