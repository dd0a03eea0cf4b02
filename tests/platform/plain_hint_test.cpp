// Hints show the exchange's texts as they stand, markup-like or not.

#include "platform/plain_hint.h"

#include "../support/ui_test_support.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace ardvion::platform {
namespace {

class PlainHintTest : public test_support::WidgetTest {};

TEST_F(PlainHintTest, AHintShowsItsTextAsItStands)
{
    // Qt renders a hint as markup when Qt::mightBeRichText says so; what is
    // shown is then the document's plain text.
    const auto shown = [](const QString& hint) {
        if (!Qt::mightBeRichText(hint))
            return hint;
        QTextDocument document;
        document.setHtml(hint);
        return document.toPlainText();
    };
    for (const QString& text : {QStringLiteral("Швеллер 10П, ГОСТ 8240-97"), QStringLiteral("цена < 2000 & > 1000"),
                               QStringLiteral("<b>Швеллер</b> <10П>"), QStringLiteral("<p>Торги  завтра</p>\n<с 10:00>"),
                               QStringLiteral("  <i>отступ</i> &amp; два  пробела")})
        EXPECT_EQ(shown(PlainHintText(text)).toStdString(), text.toStdString());
    // A text Qt shows as it is anyway is left alone, so it keeps Qt's plain layout.
    EXPECT_EQ(PlainHintText(QStringLiteral("Швеллер 10П")), QStringLiteral("Швеллер 10П"));
}

}  // namespace
}  // namespace ardvion::platform
