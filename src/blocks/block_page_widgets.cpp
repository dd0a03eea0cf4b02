/*
 * Builds the Qt widgets of the block pages: the terms page and the demand page of each side, and
 * the own-warehouse list with its filter bar. Each page paints from the object it is given and
 * reads edits back from its widgets. The own-warehouse page turns its sale demand rows into
 * GridRows for a TextGridModel shown in a BlockGrid, sizes the columns through GridColumns and
 * keeps the filter cells lined up under the columns as the page resizes or the grid scrolls. An
 * m_painting flag keeps the page's own updates from being passed back to the warehouse as the
 * trader's edits.
 */
#include "blocks/block_page_widgets.h"

#include "blocks/block_grids.h"
#include "demands/sale_demands_tab.h"
#include "entry/form_parts.h"
#include "entry/terms_block.h"
#include "platform/colors.h"
#include "platform/grid_columns.h"
#include "platform/mark_pictures.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>

namespace ardvion::blocks {

namespace {

// Plain text, so a title's characters are never read as markup.
QLabel* Title(QWidget* parent)
{
    auto* title = new QLabel(parent);
    title->setObjectName("lbPageTitle");
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    return title;
}

// The stretch comes first and pushes the buttons to the right; null buttons are skipped, so an
// optional one can be passed as it is.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* button : buttons)
        if (button)
            row->addWidget(button);
    return row;
}

// The own-warehouse list's columns and the sale-grid cells they show.
constexpr std::array<int, 13> WarehouseCells = {
    demands::column::Number,     demands::column::NameGood, demands::column::Standart, demands::column::SizeGood,
    demands::column::Marka,      demands::column::LotValue, demands::column::EdIzm,    demands::column::Price,
    demands::column::Warehouse,  demands::column::VatPercent, demands::column::VatSum, demands::column::Cost,
    demands::column::Valuta};
// Column 1 is handed to the model as its mark column.
constexpr int WarehouseNameColumn = 1;

// The number caption, one caption per goods label, then eight fixed captions; with four goods
// labels this gives the 13 columns of WarehouseCells.
QStringList WarehouseHeaders(const core::ReferenceData& data)
{
    QStringList headers{QStringLiteral("№")};
    for (const std::string& label : data.GoodsLabels)
        headers << Text(label);
    headers << QStringLiteral("Кол-во") << QStringLiteral("Ед") << QStringLiteral("Цена без НДС")
            << QStringLiteral("Склад") << QStringLiteral("НДС,%") << QStringLiteral("Сумма НДС")
            << QStringLiteral("Стоимость(+НДС)") << QStringLiteral("Вал");
    return headers;
}

// Column 0 numberWidth pixels; of the rest the window's proportions, "Вал" taking what is left.
std::vector<int> WarehouseLayout(int width, int numberWidth)
{
    // Width 1000 with numberWidth 28: share 972, and the eleven rounded shares sum to 904, so used
    // is 932. The last column gets 1000 − 932 − 12 = 56, leaving one pixel per column before it.
    constexpr std::array<int, 11> Percents = {22, 12, 10, 7, 6, 4, 6, 4, 5, 7, 10};
    const int share = std::max(0, width - numberWidth);
    std::vector<int> widths{numberWidth};
    int used = numberWidth;
    for (int percent : Percents) {
        widths.push_back((share * percent + 50) / 100);
        used += widths.back();
    }
    widths.push_back(std::max(20, width - used - static_cast<int>(widths.size())));
    return widths;
}

GridRow WarehouseRow(int number, const demands::SaleDemandRow& demand)
{
    GridRow row;
    for (std::size_t column = 0; column < WarehouseCells.size(); ++column) {
        const int cell = WarehouseCells[column];
        // Numeric means the number column and every column whose constant is at or above LotValue;
        // they are right-aligned.
        const bool numeric = cell == demands::column::Number || cell >= demands::column::LotValue;
        const Qt::Alignment align = cell == demands::column::EdIzm || cell == demands::column::Valuta
                                        ? Qt::AlignCenter
                                        : (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // Column 0 shows the running number, not the demand's painted text.
        row.Cells.push_back(column == 0 ? NumberCell(number)
                                        : GridCell{Text(demands::PaintedText(demand, cell)), align, {}});
    }
    const bool own = demand.IsOwn();
    // Own demands are painted yellow, others white.
    row.Color = platform::FromTColor(own ? platform::tcolor::Yellow : platform::tcolor::White);
    // A nonzero low byte of Marks draws a counter mark, picked by ownership; -1 leaves a mark
    // position empty.
    const int cross = static_cast<int>(demand.Marks & 0xFF);
    using platform::StateImage;
    row.Marks = {demands::NewMark(demand.Marks) ? static_cast<int>(StateImage::NewRow) : -1,
                 demands::EditMark(demand.Marks) ? static_cast<int>(StateImage::InEditing) : -1,
                 cross ? static_cast<int>(own ? StateImage::OwnCounterMark : StateImage::OtherCounterMark) : -1};
    return row;
}

}  // namespace

BlockInfoPage::BlockInfoPage(TermsPage& page, BlockSide side, QWidget* parent) : QWidget(parent), m_page(page)
{
    setObjectName(side == BlockSide::Buy ? "pageBuyBlockInfo" : "pageSaleBlockInfo");
    m_title = Title(this);
    m_terms = new entry::TermsBlock(page.Rules, this);
    m_btnSave = NamedButton(side == BlockSide::Buy ? "btnSaveBuyBlockInfo" : "btnSaveSaleBlockInfo", "Изменить",
                            this);
    // Only the sale side has the buyer-terms button; on the buy side it stays null, which Paint
    // checks and ButtonRow skips.
    if (side == BlockSide::Sale)
        m_btnBuyerTerms = NamedButton("btnBuyCondSaleBlockInfo", "Условия покупателя", this);
    m_btnClose = NamedButton(side == BlockSide::Buy ? "btnCloseBuyBlockInfo" : "btnCloseSaleBlockInfo",
                             "Закрыть", this);
    // The terms scroll inside the half rather than widen the window; the title
    // and the buttons stay in view.
    auto* scroll = new QScrollArea(this);
    // The body takes the area's width, and the stretch below the terms keeps them at the top.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_terms);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_title);
    layout->addWidget(scroll, 1);
    layout->addLayout(ButtonRow({m_btnSave, m_btnBuyerTerms, m_btnClose}));
}

void BlockInfoPage::Paint()
{
    // Every call repaints the terms; the save and buyer-terms buttons show only when the page is
    // editable.
    m_title->setText(Text(m_page.Title));
    m_terms->Paint();
    m_terms->SetChangeable(m_page.Editable);
    m_btnSave->setVisible(m_page.Editable);
    if (m_btnBuyerTerms)
        m_btnBuyerTerms->setVisible(m_page.Editable);
}

DemandInfoPage::DemandInfoPage(BlockSide side, QWidget* parent) : QWidget(parent)
{
    setObjectName(side == BlockSide::Buy ? "pageBuyDemandInfo" : "pageSaleDemandInfo");
    m_title = Title(this);
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName("edQuantity");
    m_quantity->setAlignment(Qt::AlignRight);
    QPalette info = m_quantity->palette();
    // The quantity field takes the tooltip base colour as its background.
    info.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    m_quantity->setPalette(info);
    m_unit = new QLabel(this);
    m_unit->setObjectName("lbUnit");
    m_unit->setTextFormat(Qt::PlainText);
    m_price = new QLineEdit(this);
    m_price->setObjectName("edPrice");
    m_price->setAlignment(Qt::AlignRight);
    m_currency = new QLabel(this);
    m_currency->setObjectName("lbCurrency");
    m_currency->setTextFormat(Qt::PlainText);
    m_remarks = new QPlainTextEdit(this);
    m_remarks->setObjectName("mmAddInformation");
    m_remarks->setMinimumHeight(40);
    const bool buy = side == BlockSide::Buy;
    m_btnSave = NamedButton(buy ? "btnSaveDemandInfoBuyInBlock" : "btnSaveDemandInfoSaleInBlock", "Изменить", this);
    m_btnClose =
        NamedButton(buy ? "btnCloseDemandInfoBuyInBlock" : "btnCloseDemandInfoSaleInBlock", "Закрыть", this);

    auto* numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Количество"), this));
    numbers->addWidget(m_quantity);
    numbers->addWidget(m_unit);
    numbers->addSpacing(12);
    numbers->addWidget(new QLabel(QStringLiteral("Цена"), this));
    numbers->addWidget(m_price);
    numbers->addWidget(m_currency);
    numbers->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_title);
    layout->addLayout(numbers);
    layout->addWidget(new QLabel(QStringLiteral("Доп. информация"), this));
    layout->addWidget(m_remarks, 1);
    layout->addLayout(ButtonRow({m_btnSave, m_btnClose}));
}

void DemandInfoPage::Paint(const DemandPage& page)
{
    // Read-only is set before the equality check, so it follows the page even when nothing else
    // changed.
    m_quantity->setReadOnly(!page.QuantityEditable);
    // An unchanged page leaves the fields alone, so what the trader typed survives repeated Paint
    // calls.
    if (m_painted == page)
        return;
    m_painted = page;
    m_title->setText(Text(page.Title));
    m_quantity->setText(Text(page.Quantity));
    m_unit->setText(Text(page.Unit));
    m_price->setText(Text(page.Price));
    m_currency->setText(Text(page.Currency));
    m_remarks->setPlainText(Text(page.Remarks));
}

DemandEdits DemandInfoPage::Edits() const
{
    // Reads what the fields hold now, converted to UTF-8.
    return {m_quantity->text().toStdString(), m_price->text().toStdString(),
            m_remarks->toPlainText().toStdString()};
}

OwnWarehousePage::OwnWarehousePage(OwnWarehouse& warehouse, const core::ReferenceData& data,
                                   std::vector<QPixmap> pictures, QWidget* parent)
    : QWidget(parent), m_warehouse(warehouse), m_data(data)
{
    setObjectName("pageSelfWarehouse");
    m_filterBar = new QWidget(this);
    // The bar's 26 pixels match the height PlaceFilterRow gives the buttons.
    m_filterBar->setFixedHeight(26);
    auto* caption = new QLabel(QStringLiteral("Ф-тр"), m_filterBar);
    // The caption starts at x 2, and its right edge later fixes the number column's width.
    caption->setGeometry(2, 4, caption->sizeHint().width(), 18);
    // The filter cells scroll with the list's columns; this window shows them
    // between the caption and the buttons, which always stay in reach.
    m_filterWindow = new QWidget(m_filterBar);
    // The filter row is a child of the window, so the cells scrolled outside it are clipped.
    m_filter = new demands::SaleFilterRow(m_filterWindow);
    m_filter->setObjectName("sgSelfWHFilter");
    m_btnApply = NamedButton("btnSaleWHFilter", "Применить", m_filterBar);
    m_btnClear = NamedButton("btnSaleWHFilterClear", "Очистить", m_filterBar);
    m_model = new TextGridModel(WarehouseHeaders(data), WarehouseNameColumn, this);
    m_grid = new BlockGrid("sgSelfWarehouse", *m_model, std::move(pictures), this);
    m_btnAdd = NamedButton("btnSelectDemandSaleToBlock", "Добавить", this);
    m_btnClose = NamedButton("btnCloseDemandSaleToBlock", "Закрыть", this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_grid, 1);
    layout->addLayout(ButtonRow({m_btnAdd, m_btnClose}));

    // The number column is as wide as the caption above it, so the filter's
    // first cell starts with the name column.
    constexpr int NumberWidth = 28;
    // A caption ending at x 30 gives 32, wider than the 28-pixel minimum.
    const int numberWidth = std::max(NumberWidth, caption->geometry().right() + 2);
    // WarehouseLayout supplies the widths for the grid's width; columns 0 and 5 to 12 are listed
    // as whole columns.
    m_columns = new platform::GridColumns(
        *m_grid, [numberWidth](int width) { return WarehouseLayout(width, numberWidth); },
        {.WholeColumns = {0, 5, 6, 7, 8, 9, 10, 11, 12},
         .WholeCell = {},
         .CellPadding = 8,
         .HeaderExtra = 0,
         .CellText = {}});
    // Any width change re-places the filter cells and buttons.
    m_columns->OnWidthsChanged = [this] { PlaceFilterRow(); };
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFilterRow(); });
    for (int i = 0; i < demands::FilterCellCount; ++i) {
        const auto cell = static_cast<demands::FilterCell>(i);
        connect(m_filter->Cell(cell), &QLineEdit::textChanged, this, [this, cell](const QString& text) {
            // Paint's own SetCellText calls fire textChanged too; the flag keeps them from being
            // sent back as filter edits.
            if (!m_painting)
                m_warehouse.SetFilterCell(cell, text.toStdString());
        });
    }
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The same flag keeps Paint's selectRow from being reported back as the trader's
                // choice.
                if (!m_painting && current.isValid())
                    m_warehouse.SelectRow(current.row());
            });
    // The first paint fills the filter and rows from the warehouse as it stands.
    Paint();
}

void OwnWarehousePage::SetGoodsLabels()
{
    // Only the captions change; the rows are kept.
    m_model->SetHeaders(WarehouseHeaders(m_data));
}

void OwnWarehousePage::Paint()
{
    m_painting = true;
    for (int i = 0; i < demands::FilterCellCount; ++i) {
        const auto cell = static_cast<demands::FilterCell>(i);
        const QString text = Text(demands::CellOf(m_warehouse.Filter(), cell));
        // Only cells whose text differs are set, so a cell the trader is typing in is left alone
        // when it already matches.
        if (m_filter->Cell(cell)->text() != text)
            m_filter->SetCellText(cell, text);
    }
    // The rows are painted when a load changed them, so the grid keeps its
    // scrolling while the tab's clock ticks.
    if (m_paintedRevision != m_warehouse.Revision()) {
        // The revision painted is remembered, so the next Paint rebuilds rows only after another
        // load.
        m_paintedRevision = m_warehouse.Revision();
        std::vector<GridRow> rows;
        int number = 0;
        for (const demands::SaleDemandRow& demand : m_warehouse.Rows())
            if (demand.IdDemand != demands::NoDemand)
                rows.push_back(WarehouseRow(++number, demand));
        m_model->SetRows(std::move(rows));
        m_grid->selectRow(m_warehouse.SelectedRow());
        // Widths are fitted again because they depend on the captions and numbers now shown.
        m_columns->Refit();
    }
    m_painting = false;
}

void OwnWarehousePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The filter follows the new size once the base class has handled it.
    PlaceFilterRow();
}

// The filter cells lie under the list's columns 1 to 8, 2 pixels right of
// column 0; "Применить" and "Очистить" follow them, or keep to the bar's right
// end when the columns run past it.
void OwnWarehousePage::PlaceFilterRow()
{
    // The viewport's left edge, in the page's coordinates, is where column 0 starts.
    const int gridLeft = m_grid->geometry().left() + m_grid->viewport()->geometry().left();
    std::array<int, demands::FilterCellCount> widths{};
    int total = 0;
    for (int i = 0; i < demands::FilterCellCount; ++i) {
        // Filter cell i sits under grid column i + 1.
        widths[static_cast<std::size_t>(i)] = m_grid->columnWidth(i + 1);
        total += widths[static_cast<std::size_t>(i)];
    }
    // The window starts at a fixed place past column 0, while the cells inside it shift left by
    // the scroll value.
    const int windowLeft = gridLeft + m_grid->columnWidth(0) + 2;
    const int cellsLeft = windowLeft - m_grid->horizontalScrollBar()->value();
    const int buttons = m_btnApply->sizeHint().width() + 2 + m_btnClear->sizeHint().width();
    // Example: windowLeft 32, no scrolling, cells 600 wide, bar 500 and buttons 150 wide give
    // min(636, 350) = 350, so the buttons keep to the bar's right end and the window is 314 pixels
    // wide.
    const int applyLeft = std::max(windowLeft, std::min(cellsLeft + total + 4, m_filterBar->width() - buttons));
    m_filterWindow->setGeometry(windowLeft, 1, std::max(0, applyLeft - 4 - windowLeft), 24);
    // When the grid is scrolled the row starts at a negative offset inside the window.
    m_filter->setGeometry(cellsLeft - windowLeft, 0, total, 24);
    m_filter->SetCellWidths(widths);
    m_btnApply->setGeometry(applyLeft, 0, m_btnApply->sizeHint().width(), 26);
    // "Очистить" goes 2 pixels right of "Применить".
    m_btnClear->setGeometry(applyLeft + m_btnApply->width() + 2, 0, m_btnClear->sizeHint().width(), 26);
}

}  // namespace ardvion::blocks
