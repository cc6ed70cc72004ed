// The windows' pictures: drawn from the skin folder to cover the size they
// are shown at, and nothing for a missing, oversized or broken file.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <string>

#include "ebank/row.h"
#include "server/forms/Qnpictures.h"
#include "tests/server/forms_test_support.h"

namespace {

// Red left half, blue right half, 100 x 50.
constexpr char kTwoHalves[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50' viewBox='0 0 100 50'>"
    "<rect x='0' y='0' width='50' height='50' fill='#ff0000'/>"
    "<rect x='50' y='0' width='50' height='50' fill='#0000ff'/></svg>";

class PictureTest : public formstest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        ebank::Row environment;
        environment.SetField(ebank::Field("ENV.SKIN", folder_.path().toStdString() + "/"));
        Store().SetRow("ENVIRONMENT", environment);
        Write("halves.svg", kTwoHalves);
    }

    void Write(const QString& name, const QByteArray& content) {
        QFile file(QDir(folder_.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir folder_;
};

TEST_F(PictureTest, CoversTheSizeWithTheMiddleKept) {
    const QImage wide = SkinPicture("halves.svg", QSize(200, 50)).toImage();
    ASSERT_EQ(wide.size(), QSize(200, 50));
    EXPECT_EQ(wide.pixelColor(10, 25), QColor(255, 0, 0)) << "stretched to the width";
    EXPECT_EQ(wide.pixelColor(190, 25), QColor(0, 0, 255));

    // A tall place cuts the sides: the middle, where the halves meet, stays.
    const QImage tall = SkinPicture("halves.svg", QSize(50, 100)).toImage();
    ASSERT_EQ(tall.size(), QSize(50, 100));
    EXPECT_EQ(tall.pixelColor(20, 5), QColor(255, 0, 0));
    EXPECT_EQ(tall.pixelColor(30, 95), QColor(0, 0, 255));
}

TEST_F(PictureTest, NothingForWhatIsNoPictureOfOurs) {
    Write("broken.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect");
    Write("text.svg", "just some text");
    Write("huge.svg", QByteArray(kTwoHalves) + QByteArray(2 * 1024 * 1024, ' '));
    struct Case {
        const char* file;
        QSize size;
    };
    const Case cases[] = {
        {"missing.svg", QSize(10, 10)}, {"broken.svg", QSize(10, 10)},    {"text.svg", QSize(10, 10)},
        {"huge.svg", QSize(10, 10)},    {"halves.svg", QSize(0, 10)},     {"halves.svg", QSize(100000, 10)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SkinPicture(c.file, c.size).isNull()) << c.file << " " << c.size.width();
    }
}

TEST_F(PictureTest, ALabelFollowsItsSizeAndKeepsWhatItHadWithoutAPicture) {
    QLabel label;
    label.resize(80, 40);
    ShowSkinPicture(label, "halves.svg");
    label.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(label.pixmap().isNull());
    EXPECT_EQ(label.pixmap().size(), QSize(80, 40));
    label.resize(160, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(label.pixmap().size(), QSize(160, 60)) << "drawn again for the new size";

    QLabel fallback;
    fallback.setText(QStringLiteral("x"));
    ShowSkinPicture(fallback, "missing.svg");
    fallback.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fallback.pixmap().isNull());
    EXPECT_EQ(fallback.text().toStdString(), "x");
}

}  // namespace
