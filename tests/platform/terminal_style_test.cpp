/*
 * Guards against TerminalStyle leaking memory while it paints a header whose captions take colours
 * from the model. A table view with twelve coloured captions is rendered into an image many times.
 * The heap in use is compared before and after the repeated paints.
 */
#include "platform/terminal_style.h"

#include "../support/ui_test_support.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <malloc.h>

namespace ardvion::platform {
namespace {

// Bytes in use in the heap, as glibc reports them: memory handed out from the main arena plus
// blocks that were mapped separately.
std::size_t HeapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// A grid refreshing for an hour paints its header hundreds of times; captions
// coloured by the model must not leave a new cached picture behind each time.
using TerminalStyleTest = test_support::WidgetTest;

TEST_F(TerminalStyleTest, AHeaderColouredByItsModelPaintsWithoutGrowingTheHeap)
{
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new TerminalStyle);
    QStandardItemModel model(3, 12);
    for (int column = 0; column < model.columnCount(); ++column) {
        model.setHeaderData(column, Qt::Horizontal, QString("Столбец %1").arg(column));
        // Odd columns are dark green and even ones dark blue, so the captions use two foreground
        // colours.
        model.setHeaderData(column, Qt::Horizontal, column % 2 ? QColor(Qt::darkGreen) : QColor(Qt::darkBlue),
                            Qt::ForegroundRole);
    }
    QTableView view;
    view.setModel(&model);
    view.resize(1200, 200);
    QHeaderView& header = *view.horizontalHeader();
    // The header is drawn into a plain image, so the test needs no visible window.
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        QPainter painter(&canvas);
        header.render(&painter);
    };
    // The first paints fill any caches that are meant to persist, so they do not count as growth.
    for (int warmUp = 0; warmUp < 5; ++warmUp)
        paint();

    const std::size_t before = HeapInUse();
    for (int repaint = 0; repaint < 300; ++repaint)
        paint();
    // Three hundred paints may add less than 1 MiB in total; a cached picture kept on every paint
    // would go past that.
    EXPECT_LT(HeapInUse(), before + 1024 * 1024) << "from " << before << " bytes";
}

}  // namespace
}  // namespace ardvion::platform
