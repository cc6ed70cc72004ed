#pragma once
// The codes the windows raise and the fixed texts they show.

namespace formtext {

// A setting the windows read as an integer holds something else (parameter:
// the setting's section and key).
inline constexpr char kSettingNotInteger[] = "ED10501";
// The skin settings file exists but does not decrypt (parameter: its path).
inline constexpr char kPatternUnreadable[] = "ED10502";
// The local listener could not be started (parameter: the reason).
inline constexpr char kListenerNotStarted[] = "ED10503";
// The skin settings file does not exist.
inline constexpr char kPatternMissing[] = "ED10302";

// The main window's messages.
inline constexpr char kDownloadCertificateFirst[] = "请先下载证书再登录，如已下载证书，请联系客户经理进行处理";
inline constexpr char kCertificateUpdateOnline[] = "您的证书即将过期，建议立即在线更新";
inline constexpr char kCertificateReplace[] = "您的证书即将过期，建议更换";
inline constexpr char kSignOnAgainAfterChange[] = "注意:修改密码后需重新登陆银企直联客户端！";
inline constexpr char kTlsFilesMissing[] = "证书或私钥文件缺失，请检查设置！";
inline constexpr char kTlsKeyReadableByOthers[] = "私钥文件可被其他用户读取，请将其权限改为仅本人可读！";
inline constexpr char kCertificateManagement[] = "证书管理";
// The listener does not run: the company's software cannot reach the bank.
inline constexpr char kListenerOff[] = "本地监听服务未运行，财务软件的请求无法送达";
// The desktop has no program for a help link.
inline constexpr char kLinkNotOpened[] = "无法打开链接，请在浏览器或邮件程序中手动打开：";
// The bank no longer holds the operator's session.
inline constexpr char kSessionEndedSignOnAgain[] = "与银行的会话已结束，请重新登录";

// What the logger tells at the window (followed by the file or folder).
inline constexpr char kLogLinesFailing[] = "日志无法写入（磁盘已满或日志文件不可写），日志行被丢弃：";
inline constexpr char kLogLinesWrittenAgain[] = "日志已恢复写入：";
inline constexpr char kLogFolderOpenToOthers[] = "警告：日志目录可被其他用户写入：";

// Log titles of the main window.
inline constexpr char kLogSignedOn[] = "用户登录成功";
inline constexpr char kLogKeyPulledOut[] = "检测到Ukey被拔出,客户端关闭:";
inline constexpr char kLogSignedOff[] = "银行会话已结束,转为未登录状态:";
inline constexpr char kLogEndRequested[] = "收到系统结束信号,客户端关闭:";
inline constexpr char kLogListenerNotStarted[] = "本地监听服务无法启动:";
inline constexpr char kLogEndOverran[] = "客户端未能在限时内有序结束,强制退出:";

}  // namespace formtext
