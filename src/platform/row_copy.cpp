/*
 * Turns a view's selected rows into tab-separated text with a caption line, and binds the standard
 * Copy shortcut on the view to put that text on the clipboard. SelectedRowsAsTsv reads captions
 * and cells through the view's model; InstallRowCopy only wires an action to it.
 */
#include "platform/row_copy.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>

#include <algorithm>

namespace ardvion::platform {

namespace {

// Takes its argument by value and rewrites that copy, so the model's text is left as it was.
QString Cell(QString text)
{
    for (QChar& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

QString SelectedRowsAsTsv(const QAbstractItemView& view)
{
    const QAbstractItemModel* model = view.model();
    QModelIndexList selected = view.selectionModel()->selectedRows();
    if (selected.isEmpty())
        return {};
    // selectedRows comes back in the order the rows were picked; sorting by row puts the lines in
    // row order, e.g. rows picked 5 then 2 come out as 2, 5.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    QStringList captions;
    for (int column = 0; column < model->columnCount(); ++column)
        captions << Cell(model->headerData(column, Qt::Horizontal).toString());
    lines << captions.join('\t');
    for (const QModelIndex& row : selected) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << Cell(model->index(row.row(), column).data().toString());
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

void InstallRowCopy(QAbstractItemView& view)
{
    auto* copy = new QAction(&view);
    copy->setShortcut(QKeySequence::Copy);
    // Lets the shortcut fire while focus is on the view or on any of its children, not only on the
    // view itself.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(copy, &QAction::triggered, &view, [&view] {
        const QString rows = SelectedRowsAsTsv(view);
        if (!rows.isEmpty())
            QApplication::clipboard()->setText(rows);
    });
    view.addAction(copy);
}

}  // namespace ardvion::platform
