// Qt's own texts in Russian, from the translations scripts/setup installs.

#include "platform/qt_translations.h"

#include "../support/ui_test_support.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ardvion::platform {
namespace {

// The fixture's app is the QApplication the translations are installed into.
class QtTextsTest : public test_support::WidgetTest {};

TEST_F(QtTextsTest, StandardButtonsSpeakRussian)
{
    // The test cannot go on if the translation files are not found.
    ASSERT_TRUE(InstallRussianQtTexts(app));
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    // The ampersand marks the keyboard shortcut letter and is removed before comparing.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), "Отмена");
}

}  // namespace
}  // namespace ardvion::platform
