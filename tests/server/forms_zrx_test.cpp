// The stand-ins of the visual control package.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "components/zrx/zrx_combo_box.h"
#include "components/zrx/zrx_label.h"
#include "components/zrx/zrx_list_box.h"
#include "ebank/row.h"
#include "tests/server/forms_test_support.h"

namespace {

class ZrxTest : public ::testing::Test {
protected:
    // Qt widgets cannot be constructed before the application object exists.
    void SetUp() override { formstest::App(); }
};

// The fields go in as "2", "1" and come out as "1", "2", so index 1 must give key "2" with its own
// text.
TEST_F(ZrxTest, ComboBoxKeepsKeysBesideItsItems) {
    TZRXComboBox box;
    ebank::Row certificates;
    certificates.SetField(ebank::Field("2", "CN=second"));
    certificates.SetField(ebank::Field("1", "CN=first"));
    box.Init(certificates);
    EXPECT_EQ(box.KeyList(), (QStringList{"1", "2"})) << "fields in name order";
    EXPECT_EQ(box.TextList(), (QStringList{"CN=first", "CN=second"}));
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(1).toStdString(), "CN=second");
    box.setCurrentIndex(1);
    EXPECT_EQ(box.GetKey().toStdString(), "2");
    EXPECT_EQ(box.GetText().toStdString(), "CN=second");

    box.Init(ebank::Row());
    EXPECT_EQ(box.count(), 0) << "Init replaces what the box held";
    EXPECT_EQ(box.GetKey().toStdString(), "") << "no item chosen";

    box.AddItem(QStringLiteral("C01"), QStringLiteral("甲公司:（单一客户）"));
    // Switched on between the two additions; the check reads the item added afterwards, where key
    // C02 and its text are joined by "-".
    box.SetShowKey(true);
    box.AddItem(QStringLiteral("C02"), QStringLiteral("乙公司"));
    EXPECT_EQ(box.itemText(1).toStdString(), "C02-乙公司") << "the link symbol joins key and text";
    box.ClearAll();
    EXPECT_TRUE(box.KeyList().isEmpty());
    EXPECT_TRUE(box.TextList().isEmpty());
    EXPECT_EQ(box.count(), 0);
}

// Typed text belongs to no item, so removing the items alone would not prove that the edit field
// is emptied too.
TEST_F(ZrxTest, EditableComboBoxClearsItsTypedText) {
    TZRXComboBox box;
    box.setEditable(true);
    box.AddItem(QStringLiteral("1"), QStringLiteral("CN=a"));
    box.setEditText(QStringLiteral("typed"));
    box.ClearAll();
    EXPECT_TRUE(box.currentText().isEmpty());
}

TEST_F(ZrxTest, ListBoxDeletesItsSelectedLines) {
    TZRXListBox list;
    for (const char* ip : {"10.0.0.1", " 10.0.0.2 ", "10.0.0.1", "10.0.0.3"}) list.AddLine(QString::fromLatin1(ip));
    EXPECT_EQ(list.LineCount(), 4);
    EXPECT_EQ(list.Line(1).toStdString(), " 10.0.0.2 ") << "lines are kept as added";
    // An index past the end gives an empty string instead of failing.
    EXPECT_EQ(list.Line(9).toStdString(), "");
    EXPECT_EQ(list.DeleteSelected(), 0);
    list.item(0)->setSelected(true);
    list.item(2)->setSelected(true);
    EXPECT_EQ(list.SelectedCount(), 2);
    EXPECT_EQ(list.DeleteSelected(), 2);
    ASSERT_EQ(list.LineCount(), 2);
    EXPECT_EQ(list.Line(0).toStdString(), " 10.0.0.2 ");
    EXPECT_EQ(list.Line(1).toStdString(), "10.0.0.3");
    list.ClearLines();
    EXPECT_EQ(list.LineCount(), 0);
}

// The point (10, 10) lies inside the 100 by 20 label for both clicks. Only the left button may
// emit the signal, hence one signal from two clicks.
TEST_F(ZrxTest, LabelReportsAClickInsideIt) {
    TZRXLabel label;
    label.resize(100, 20);
    label.show();
    QSignalSpy clicks(&label, &TZRXLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(&label, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
