// The USB-key monitor: the key is present while its watched files exist.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "server/controls/detecter.h"
#include "tests/server/forms_test_support.h"

namespace {

// Gives each test a folder with both watched files in place. The tests call Poll themselves, so no
// timer has to fire.
class DetecterTest : public ::testing::Test {
protected:
    void SetUp() override {
        formstest::App();
        ASSERT_TRUE(folder_.isValid());
        certificate_ = folder_.filePath("cloudCer.cer");
        key_ = folder_.filePath("encryptKey.key");
        Create(certificate_);
        Create(key_);
    }

    // The file stays empty, since only its existence matters here. QFile closes it on leaving the
    // function.
    static void Create(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir folder_;
    QString certificate_;
    QString key_;
};

TEST_F(DetecterTest, ReportsOnlyChangesWhileMonitoring) {
    TDetecter detecter;
    detecter.SetWatchedPaths({certificate_, key_});
    QSignalSpy pulled(&detecter, &TDetecter::OnPullOut);
    QSignalSpy plugged(&detecter, &TDetecter::OnPlugIn);

    // The key goes and comes back while monitoring is off, so neither change may be reported
    // later.
    QFile::remove(key_);
    detecter.Poll();
    EXPECT_EQ(pulled.count(), 0) << "switched off: nothing is reported";

    Create(key_);
    detecter.set_TimerFrequency(500);
    detecter.set_MonitorUsbkey(1);
    EXPECT_TRUE(detecter.Monitoring());
    EXPECT_EQ(detecter.TimerFrequency(), 500);
    EXPECT_TRUE(detecter.KeyPresent());
    detecter.Poll();
    EXPECT_EQ(pulled.count() + plugged.count(), 0) << "the state at switch-on is no change";

    QFile::remove(certificate_);
    // The second poll finds the same state and must stay silent: one removal gives one signal, not
    // one for each poll. One missing file of the two is enough.
    detecter.Poll();
    detecter.Poll();
    EXPECT_EQ(pulled.count(), 1);
    EXPECT_FALSE(detecter.KeyPresent());

    Create(certificate_);
    detecter.Poll();
    EXPECT_EQ(plugged.count(), 1);

    detecter.set_MonitorUsbkey(0);
    QFile::remove(certificate_);
    detecter.Poll();
    // The count is still 1 from the earlier removal, so switching off silences the monitor again.
    EXPECT_EQ(pulled.count(), 1);
}

TEST_F(DetecterTest, KeyMissingAtSwitchOnIsReportedWhenItArrives) {
    QFile::remove(key_);
    TDetecter detecter;
    detecter.SetWatchedPaths({certificate_, key_});
    detecter.set_CertificateFilter(QStringLiteral("O=Bank|C=CN"));
    detecter.set_MonitorUsbkey(1);
    // The spy is attached after the switch-on, so it counts only the arrival of the file.
    QSignalSpy plugged(&detecter, &TDetecter::OnPlugIn);
    EXPECT_FALSE(detecter.KeyPresent());
    Create(key_);
    detecter.Poll();
    EXPECT_EQ(plugged.count(), 1);
    // The filter comes back unchanged, and setting it did not keep the key from being found.
    EXPECT_EQ(detecter.CertificateFilter().toStdString(), "O=Bank|C=CN");
}

}  // namespace
