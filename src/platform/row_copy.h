#pragma once

#include <QString>

class QAbstractItemView;

namespace ardvion::platform {

// The selected rows of a view as a spreadsheet takes them: the captions, then
// one line per row in the view's order, cells separated by tabs. Tabs and line
// breaks inside a cell become blanks so that no cell spills into the next.
QString SelectedRowsAsTsv(const QAbstractItemView& view);

// Ctrl+C in the view copies its selected rows so.
void InstallRowCopy(QAbstractItemView& view);

}  // namespace ardvion::platform
