/*
 * Builds a text report on the workstation's adapters, the configured proxy and the bank server,
 * and shows it in a memo. The whole check runs inside the constructor, so the caller waits for the
 * server request before the window can appear. The lines are collected in one list, passed from
 * step to step, and reach the memo together at the end. The proxy has to be set on the HTTP client
 * before the server is asked, or the request would not test the configured route.
 */
#include "server/forms/Qnnetcheck.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

#include "ebank/exception.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "server/Qnhttpcheck.h"
#include "server/Qnutil_main.h"
#include "server/forms/Qnapplication.h"
#include "ui_Qnnetcheck.h"

namespace {

// Growing the window line by line ends here at the latest.
constexpr int kMaxGrowSteps = 200;

std::string T(const char* code) { return TBaseForm::Translate(std::string(code)); }

// The core's proxy setting when one is configured; "" for none or "NONE".
std::string ConfiguredProxy() {
    const std::string proxy = FieldOf(gCoreConfigRow, "Proxy");
    return proxy == "NONE" ? std::string() : proxy;
}

}  // namespace

// A client passed in is used as it comes, CA file included; only the one made here gets the bank's
// CA file. The check runs last because it writes to the memo and uses both the reader and the
// client.
TfrmQnNetInfo::TfrmQnNetInfo(QWidget* owner, AdapterReader readAdapters, std::unique_ptr<TQnHttp> http)
    : TBaseForm(owner),
      ui_(std::make_unique<Ui::frmQnNetInfo>()),
      readAdapters_(std::move(readAdapters)),
      http_(std::move(http)) {
    ui_->setupUi(this);
    m_memoInfo = ui_->m_memoInfo;
    m_btnOk = ui_->m_btnOk;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmQnNetInfo::m_btnOkClick);
    if (!http_) {
        http_ = std::make_unique<TQnHttp>();
        http_->SetCaFile(BankCaFile());
    }
    FinishConstruction();
    m_memoInfo->clear();
    RunGuarded([this] { RunNetworkCheck(); });
}

// Defined here, where the generated Ui class is complete; the header only declares it, and
// unique_ptr needs the full type to delete it.
TfrmQnNetInfo::~TfrmQnNetInfo() = default;

void TfrmQnNetInfo::SetCaptions() {
    setWindowTitle(QStringLiteral("UI61100"));
    m_btnOk->setText(QStringLiteral("UI61101"));
}

void TfrmQnNetInfo::m_btnOkClick() { close(); }

void TfrmQnNetInfo::AfterShow() {
    // The window grows, as far as the screen allows, until every line fits;
    // when they still do not, the memo opens at its end, where the server's
    // verdict stands.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int tallest = screen != nullptr ? screen->availableGeometry().height() : height();
    const int line = m_memoInfo->fontMetrics().lineSpacing();
    const QScrollBar* down = m_memoInfo->verticalScrollBar();
    // The scroll bar of a plain text edit counts lines, so its maximum is about the number of
    // lines that do not fit. With 3 lines hidden and a line height of 16, one step adds 48 pixels,
    // cut at the screen height. The range is read again on each pass, since the resize changes it;
    // the step limit ends the loop if the range never reaches 0.
    for (int step = 0; down->maximum() > 0 && height() < tallest && step < kMaxGrowSteps; ++step) {
        resize(width(), std::min(tallest, height() + std::max(line, down->maximum() * line)));
    }
    m_memoInfo->setTextCursor(QTextCursor(m_memoInfo->document()->lastBlock()));
    m_memoInfo->ensureCursorVisible();
}

void TfrmQnNetInfo::RunNetworkCheck() {
    std::vector<std::string> lines{T("UI61000")};
    NETWORK_INFORMATION adapters;
    // Without adapter data the report ends after this one message: neither the proxy nor the
    // server is looked at.
    if (!readAdapters_ || !readAdapters_(adapters)) {
        lines.push_back(T("UI61001"));
    } else {
        AddAdapterLines(adapters, lines);
        lines.emplace_back();
        const std::string proxy = ConfiguredProxy();
        AddProxyLines(proxy, lines);
        lines.emplace_back();
        // With no proxy configured the client keeps the settings it came with.
        if (!proxy.empty()) UseProxy(ProxyFromString(proxy));
        AddServerLines(lines);
    }
    for (const std::string& line : lines) m_memoInfo->appendPlainText(QString::fromStdString(line));
}

void TfrmQnNetInfo::AddAdapterLines(const NETWORK_INFORMATION& adapters, std::vector<std::string>& lines) const {
    lines.push_back(T("UI61002"));
    // The lists may be shorter than the adapter count; a missing entry gives an empty text, so the
    // labels of one adapter stay complete.
    const auto at = [](const std::vector<std::string>& list, std::size_t index) {
        return index < list.size() ? list[index] : std::string();
    };
    for (std::size_t i = 0; i < static_cast<std::size_t>(adapters.count); ++i) {
        lines.push_back(T("UI61007"));
        lines.push_back(at(adapters.descriptions, i));
        lines.push_back(at(adapters.adapterNames, i));
        lines.push_back(T("UI61003") + at(adapters.macAddresses, i));
        lines.push_back(T("UI61004") + at(adapters.ipAddresses, i));
        lines.push_back(T("UI61005") + at(adapters.ipMasks, i));
        lines.push_back(T("UI61006") + at(adapters.gateways, i));
    }
}

void TfrmQnNetInfo::AddProxyLines(const std::string& proxy, std::vector<std::string>& lines) const {
    if (proxy.empty()) {
        lines.push_back(T("UI61012"));
        return;
    }
    const ebank::Row parts = ProxyFromString(proxy);
    const std::string user = FieldOf(parts, "ProxyUser");
    lines.push_back(T("UI61013"));
    lines.push_back(T("UI61014") + FieldOf(parts, "ProxyIp"));
    lines.push_back(T("UI61015") + FieldOf(parts, "ProxyPort"));
    // The login lines depend on the user name alone; the stars appear even when the password is
    // empty and so do not tell whether one is set.
    if (!user.empty()) {
        lines.push_back(T("UI61016") + user);
        // The password itself is never shown.
        lines.push_back(T("UI61017") + "***");
    }
}

void TfrmQnNetInfo::UseProxy(const ebank::Row& proxy) {
    http_->SetProxy(FieldOf(proxy, "ProxyIp"), PortNumberOf(FieldOf(proxy, "ProxyPort")), FieldOf(proxy, "ProxyUser"),
                    FieldOf(proxy, "ProxyPassword"));
}

void TfrmQnNetInfo::AddServerLines(std::vector<std::string>& lines) {
    const std::string url = ServerCheckUrl(FieldOf(gCoreConfigRow, "HOST0"), FieldOf(gCoreConfigRow, "APPSERVER"));
    try {
        const std::string body = http_->HttpGet(url);
        // An answer counts as good only if it has a colon somewhere; an empty body or a page
        // without one is reported with the same text as a failed request.
        lines.push_back(T(body.find(':') != std::string::npos ? "UI61018" : "UI61019"));
    } catch (const ebank::TException&) {
        lines.push_back(T("UI61019"));
        // Only this kind of exception adds a line with its cause. Neither handler lets the failure
        // out, so the adapter and proxy lines collected before it still reach the memo.
        lines.push_back(UncaughtText(std::current_exception()));
    } catch (...) {
        lines.push_back(T("UI61019"));
    }
}
