#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "blocks/block_pages.h"
#endif

#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ardvion::demands {
class SaleFilterRow;
}
namespace ardvion::entry {
class TermsBlock;
}
namespace ardvion::platform {
class GridColumns;
}

// The pages that open over the demand grids of "Торги". Each paints the state
// the block pages hold; the tab connects their buttons.
namespace ardvion::blocks {

class BlockGrid;
class TextGridModel;

// pageBuyBlockInfo, pageSaleBlockInfo: a block's terms.
class BlockInfoPage : public QWidget {
public:
    BlockInfoPage(TermsPage& page, BlockSide side, QWidget* parent);
    void Paint();

    QPushButton* SaveButton() const { return m_btnSave; }
    // "Условия покупателя", on the sale page only.
    QPushButton* BuyerTermsButton() const { return m_btnBuyerTerms; }
    QPushButton* CloseButton() const { return m_btnClose; }

private:
    TermsPage& m_page;
    QLabel* m_title;
    entry::TermsBlock* m_terms;
    QPushButton* m_btnSave;
    QPushButton* m_btnBuyerTerms = nullptr;
    QPushButton* m_btnClose;
};

// pageBuyDemandInfo, pageSaleDemandInfo: one demand of a block.
class DemandInfoPage : public QWidget {
public:
    DemandInfoPage(BlockSide side, QWidget* parent);
    // Shows the page's demand; what the trader typed stays until the page changes.
    void Paint(const DemandPage& page);
    DemandEdits Edits() const;

    QPushButton* SaveButton() const { return m_btnSave; }
    QPushButton* CloseButton() const { return m_btnClose; }

private:
    std::optional<DemandPage> m_painted;
    QLabel* m_title;
    QLineEdit* m_quantity;
    QLabel* m_unit;
    QLineEdit* m_price;
    QLabel* m_currency;
    QPlainTextEdit* m_remarks;
    QPushButton* m_btnSave;
    QPushButton* m_btnClose;
};

// pageSelfWarehouse: the seller's own demands under a filter.
class OwnWarehousePage : public QWidget {
public:
    OwnWarehousePage(OwnWarehouse& warehouse, const core::ReferenceData& data, std::vector<QPixmap> pictures,
                     QWidget* parent);
    void Paint();
    void SetGoodsLabels();

    demands::SaleFilterRow& FilterRow() const { return *m_filter; }
    BlockGrid& Grid() const { return *m_grid; }
    QPushButton* ApplyButton() const { return m_btnApply; }
    QPushButton* ClearButton() const { return m_btnClear; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QPushButton* CloseButton() const { return m_btnClose; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceFilterRow();

    OwnWarehouse& m_warehouse;
    const core::ReferenceData& m_data;
    bool m_painting = false;
    int m_paintedRevision = -1;
    QWidget* m_filterBar;
    QWidget* m_filterWindow;
    demands::SaleFilterRow* m_filter;
    QPushButton* m_btnApply;
    QPushButton* m_btnClear;
    TextGridModel* m_model;
    BlockGrid* m_grid;
    platform::GridColumns* m_columns;
    QPushButton* m_btnAdd;
    QPushButton* m_btnClose;
};

}  // namespace ardvion::blocks
