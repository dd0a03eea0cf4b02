// The modal message boxes: what the exchange or the system says is shown as
// it stands and can be copied, and each box answers as its buttons say.

#include "platform/message_boxes.h"

#include "../support/ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace ardvion::platform {
namespace {

// What the box showed, taken while it was open.
struct SeenBox {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags interaction;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class MessageBoxesTest : public test_support::WidgetTest {
protected:
    // Runs `open` while a timer waits for the box, notes what it shows and
    // presses `press` on it.
    SeenBox Open(const std::function<void()>& open, QMessageBox::StandardButton press)
    {
        SeenBox seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            poll.stop();
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            seen = {label->text(), label->textFormat(), label->textInteractionFlags(), box->icon()};
            box->button(press)->click();
        });
        poll.start();
        open();
        return seen;
    }
};

TEST_F(MessageBoxesTest, TextIsShownAsItStandsAndCanBeCopied)
{
    // Text from the exchange that starts like markup: read as markup, "<уточняется>"
    // would vanish as an unknown tag.
    const QString text = QStringLiteral("Лот <b>12</b> снят: цена <уточняется> & договорная");
    const struct {
        std::function<void()> open;
        QMessageBox::StandardButton press;
        QMessageBox::Icon icon;
    } boxes[] = {
        {[&] { Messages().Inform(nullptr, text, "Биржа"); }, QMessageBox::Ok, QMessageBox::Information},
        {[&] { Messages().Warn(nullptr, text, "Биржа"); }, QMessageBox::Ok, QMessageBox::Warning},
        {[&] { Messages().Error(nullptr, text, "Биржа"); }, QMessageBox::Ok, QMessageBox::Critical},
        {[&] { Messages().Confirm(nullptr, text, "Биржа"); }, QMessageBox::No, QMessageBox::Question},
    };
    for (const auto& box : boxes) {
        const SeenBox seen = Open(box.open, box.press);
        EXPECT_EQ(seen.icon, box.icon);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.format, Qt::PlainText) << seen.icon;
        EXPECT_TRUE(seen.interaction.testFlag(Qt::TextSelectableByMouse)) << seen.icon;
    }
}

TEST_F(MessageBoxesTest, ConfirmAnswersAsTheButtonPressed)
{
    bool answer = false;
    Open([&] { answer = Messages().Confirm(nullptr, "Обновить программу?", "Биржа"); }, QMessageBox::Yes);
    EXPECT_TRUE(answer);
    Open([&] { answer = Messages().Confirm(nullptr, "Обновить программу?", "Биржа"); }, QMessageBox::No);
    EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace ardvion::platform
