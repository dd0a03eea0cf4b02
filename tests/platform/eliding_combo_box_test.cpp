/*
 * Checks that ElidingComboBox shows a choice too long for its width with a trailing ellipsis and
 * offers the whole text as a hint. The box is resized, re-indexed and made editable in turn, and
 * each state is checked through ShownText and CutHint. The painted result is compared pixel for
 * pixel with a plain QComboBox holding the elided text.
 */
#include "platform/eliding_combo_box.h"

#include "../support/ui_test_support.h"

#include <QComboBox>
#include <QImage>

#include <gtest/gtest.h>

namespace ardvion::platform {
namespace {

using ElidingComboBoxTest = test_support::WidgetTest;

TEST_F(ElidingComboBoxTest, ALongChoiceEndsInAnEllipsisAndTheHintGivesItWhole)
{
    const QString longName = QStringLiteral("FCA склад продавца, погрузка на транспорт покупателя за его счёт");
    ElidingComboBox box;
    box.addItems({QStringLiteral("EXW"), longName});
    box.setCurrentIndex(1);
    // 150 pixels is far narrower than the long name, so eliding is forced.
    box.resize(150, box.sizeHint().height());
    const QString shown = box.ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Dropping the ellipsis with chopped(1) must leave a prefix of the full name, so the text is
    // cut at its end only.
    EXPECT_TRUE(longName.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(box.CutHint(), longName);
    // What is painted is that text: the same box holding the elided text as its choice looks alike.
    QComboBox plain;
    plain.addItem(shown);
    plain.resize(box.size());
    // Equal images show that the box paints ShownText and not the full choice.
    EXPECT_EQ(box.grab().toImage(), plain.grab().toImage());

    box.setCurrentIndex(0);
    EXPECT_EQ(box.ShownText(), "EXW");
    // A short choice that fits gets an empty hint, not a copy of itself.
    EXPECT_TRUE(box.CutHint().isEmpty());

    box.setCurrentIndex(1);
    // The extra 80 pixels leave room for the frame and the drop-down arrow beside the text.
    box.resize(box.fontMetrics().horizontalAdvance(longName) + 80, box.height());
    EXPECT_EQ(box.ShownText(), longName) << "a box wide enough shows it all";
    EXPECT_TRUE(box.CutHint().isEmpty());

    box.resize(150, box.height());
    box.setEditable(true);
    EXPECT_TRUE(box.CutHint().isEmpty()) << "an edited text scrolls in its line instead";
}

}  // namespace
}  // namespace ardvion::platform
