#pragma once

#include "session/deposits.h"

#include <QPixmap>
#include <QTableWidget>

#include <vector>

namespace ardvion::platform {
class GridColumns;
}

namespace ardvion::session {

// The deposit grid of the tab "  Задаток  ": white figures on gray, navy bold
// headers and row numbers, amounts grouped by threes, and the control mark for
// rows under deposit control. Columns start at fixed shares of the width.
class DepositsGrid : public QTableWidget {
public:
    // What each row keeps beside its cells.
    enum Role { IdFirmRole = Qt::UserRole, IdClientRole, ExcludedRole };

    explicit DepositsGrid(QWidget* parent = nullptr);

    // The picture of a row under deposit control.
    void SetControlMark(const QPixmap& mark);
    const QPixmap& ControlMark() const { return m_controlMark; }

    // One row per deposit; no deposits leave one blank row.
    void Fill(const std::vector<DepositRow>& rows);
    void Empty() { Fill({}); }

    // The column widths for a client width, in column order.
    static std::vector<int> ColumnWidths(int clientWidth);

    platform::GridColumns& Columns() const { return *m_columns; }

private:
    void FillRows(const std::vector<DepositRow>& rows);

    QPixmap m_controlMark;
    platform::GridColumns* m_columns = nullptr;
};

}  // namespace ardvion::session
