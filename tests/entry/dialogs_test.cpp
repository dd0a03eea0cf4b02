/*
 * Checks two entry dialogs built over SampleData: TFAddClientCode, whose branch list follows the
 * chosen client, and TFInfoGood, which shows the texts its opener passes. Widgets are found by
 * object name. Each case may change the fixture's data before Fill to set itself up.
 */
#include "entry/add_client_code.h"
#include "entry/info_good.h"

#include "entry_test_support.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ardvion::entry {
namespace {

using namespace test_support;

class DialogsTest : public ardvion::test_support::WidgetTest {
protected:
    core::ReferenceData data = SampleData();
};

// The texts of all the box's items, in their order.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

TEST_F(DialogsTest, BranchListFollowsTheChosenClient)
{
    // A client is a code, a name and a third field. A branch is a client code, a branch id and a
    // name. The client box shows each client as code-name.
    data.Clients = {{"100", "ОАО «Первый»", "1"}, {"200", "ООО «Второй»", "1"}, {"300", "ЧУП «Третий»", "0"}};
    // The second client's branches are not listed next to each other.
    data.Branches = {{"200", "21", "Управление"}, {"100", "11", "Филиал №1"}, {"200", "22", "Цех"}};
    TFAddClientCode dialog(data);
    dialog.Fill();
    auto* client = dialog.findChild<QComboBox*>("cbClient");
    auto* branch = dialog.findChild<QComboBox*>("cbBranch");
    EXPECT_EQ(Items(client), (QStringList{"100-ОАО «Первый»", "200-ООО «Второй»", "300-ЧУП «Третий»"}));
    EXPECT_TRUE(client->isEnabled());
    EXPECT_EQ(dialog.ClientCode(), "") << "nothing is chosen among several clients";
    EXPECT_EQ(branch->count(), 0);
    EXPECT_EQ(dialog.FinanceSourceId(), "1") << "the first finance source is preselected";

    // Choosing a client keeps only the branches with its code, in data order. A single branch is
    // chosen and its box disabled.
    client->setCurrentIndex(0);
    EXPECT_EQ(Items(branch), QStringList{"Филиал №1"});
    EXPECT_FALSE(branch->isEnabled()) << "a single branch is chosen for the trader";
    EXPECT_EQ(dialog.BranchId(), "11");

    client->setCurrentIndex(1);
    EXPECT_EQ(Items(branch), (QStringList{"Управление", "Цех"}));
    EXPECT_TRUE(branch->isEnabled());
    branch->setCurrentIndex(1);
    EXPECT_EQ(dialog.BranchId(), "22");

    client->setCurrentIndex(2);
    EXPECT_EQ(branch->count(), 0);
    EXPECT_FALSE(branch->isEnabled());
    EXPECT_EQ(dialog.BranchId(), "") << "a client without branches gives none";
    EXPECT_EQ(dialog.ClientCode(), "300");
}

// Fill reads data as it stands at that moment. Resized to one client, that client is chosen and
// its box disabled. SampleData's first client has code 100123456 and branch 11.
TEST_F(DialogsTest, OnlyClientIsChosenAndItsBoxDisabled)
{
    TFAddClientCode dialog(data);
    data.Clients.resize(1);
    dialog.Fill();
    data.Clients.clear();  // a reload while the dialog is open does not shift the choice
    EXPECT_FALSE(dialog.findChild<QComboBox*>("cbClient")->isEnabled());
    EXPECT_EQ(dialog.ClientCode(), "100123456");
    EXPECT_EQ(dialog.BranchId(), "11");
    EXPECT_EQ(dialog.windowTitle(), "Идентификация клиента");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("RzBitBtn3")->isDefault());
}

// SetTexts fills the labels from InfoGoodTexts, and the information box is read-only. The other
// captions come from the dialog's own dictionary, and the window is expected at 600 by 629.
TEST_F(DialogsTest, GoodsInformationShowsWhatItsOpenerWorded)
{
    TFInfoGood dialog(data);
    InfoGoodTexts texts;
    texts.NameGood = "Швеллер";
    texts.ACT = "20 %";
    texts.SumACT = "50.00 BYN";
    texts.Information = "Резка в размер";
    dialog.SetTexts(texts);
    EXPECT_EQ(dialog.findChild<QLabel*>("lbNameGood")->text(), "Швеллер");
    EXPECT_EQ(dialog.findChild<QLabel*>("lbSumACT")->text(), "50.00 BYN");
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("lbInformation")->toPlainText(), "Резка в размер");
    EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>("lbInformation")->isReadOnly());
    QStringList captions;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(captions.contains("Марка стали")) << "goods captions from the dictionary";
    EXPECT_TRUE(captions.contains("Размер"));
    EXPECT_EQ(dialog.size(), QSize(600, 629));
}

}  // namespace
}  // namespace ardvion::entry
