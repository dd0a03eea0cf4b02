/*
 * Runs the purchase-list panel: two hand-placed grids, their captions, the sum labels and five
 * buttons, each button calling one PurchaseList operation through Handle. It also acts as the
 * list's PurchaseView, so the list reaches messages, the client dialog, the wait cursor and the
 * block hooks through this widget. After every operation, whether it succeeded or failed,
 * Synchronise rebuilds both grid models, the selections, the total and the button states from the
 * list. The widgets therefore hold no purchase state of their own. The sale tab's add action is
 * routed into btnFiltersClick.
 */
#include "blocks/purchase_area.h"

#include "blocks/block_grids.h"
#include "core/money.h"
#include "demands/sale_demands_tab.h"
#include "entry/add_client_code.h"
#include "platform/message_boxes.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace ardvion::blocks {

namespace {

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

// The rows built in Synchronise put four goods cells between the second cell and the quantity, so
// they line up with these headers only when GoodsLabels has four entries.
QStringList PurchaseHeaders(const core::ReferenceData& data)
{
    QStringList headers{QStringLiteral("№"), QStringLiteral("Пр.")};
    for (const std::string& label : data.GoodsLabels)
        headers << Text(label);
    headers << QStringLiteral("Количество") << QStringLiteral("Ед") << QStringLiteral("Складов")
            << QStringLiteral("Цена") << QStringLiteral("Валюта");
    return headers;
}

QLabel* Caption(const char* name, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    return label;
}

}  // namespace

PurchaseArea::PurchaseArea(service::ITARN_SERV_WH& service, service::CallFeedback& feedback,
                           const state::SessionValues& session, const core::ReferenceData& data,
                           demands::SaleDemandsTab& saleTab, PurchaseAreaHooks hooks, QWidget* parent)
    : QWidget(parent), m_data(data), m_saleTab(saleTab), m_hooks(std::move(hooks)),
      m_list(service, feedback, session, data, *this)
{
    setObjectName("pnlPurchaseList");
    // The grids are placed by hand; the area asks for room enough for a few lines.
    setMinimumHeight(190);
    // Both models start empty; Synchronise fills them at the end of the constructor.
    m_purchaseModel = new TextGridModel(PurchaseHeaders(data), -1, this);
    m_warehouseModel = new TextGridModel({"№", "Склад", "Место"}, -1, this);
    m_sgFilters = new BlockGrid("sgFilters", *m_purchaseModel, {}, this);
    m_sgListBuyWarehouse = new BlockGrid("sgListBuyWarehouse", *m_warehouseModel, {}, this);
    m_lbPurchases = Caption("lbPurchases", "Список покупок", this);
    m_lbWarehouses = Caption("lbWarehouses", "Список складов", this);
    // The caption's first letter is a Latin capital C, as the exchange's traders know it.
    m_lbAllSum = Caption("lbAllSum", "Cумма по складу:", this);
    m_lbAllSumResult = Caption("lbAllSumResult", "0.0", this);
    m_btnRefreshBuyList = NamedButton("btnRefreshBuyList", "Обновить", this);
    m_btnClearListBuy = NamedButton("btnClearListBuy", "Очистить список", this);
    m_btnDelFilter = NamedButton("btnDelFilter", "Удалить текущую", this);
    m_btnViewWarehouse = NamedButton("btnViewWarehouse", "Отобразить склад", this);
    m_btnAddBuyBlock = NamedButton("btnAddBuyBlock", "Оформить блок", this);
    // Both buttons start disabled; Synchronise then sets them from the list's AddBlockEnabled and
    // ViewWarehouseEnabled flags.
    m_btnViewWarehouse->setEnabled(false);
    m_btnAddBuyBlock->setEnabled(false);

    connect(m_btnRefreshBuyList, &QPushButton::clicked, this, [this] { btnRefreshBuyListClick(); });
    connect(m_btnClearListBuy, &QPushButton::clicked, this, [this] { btnClearListBuyClick(); });
    connect(m_btnDelFilter, &QPushButton::clicked, this, [this] { btnDelFilterClick(); });
    connect(m_btnViewWarehouse, &QPushButton::clicked, this, [this] { btnViewWarehouseClick(); });
    connect(m_btnAddBuyBlock, &QPushButton::clicked, this, [this] { btnAddBuyBlockClick(); });
    connect(m_sgListBuyWarehouse->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Filling the grid selects rows too; only the trader's choice prices.
                if (!m_filling && current.isValid())
                    sgListBuyWarehouseSelectCell(current.row());
            });
    // Only focus-in on the warehouse grid is acted on; see eventFilter.
    m_sgListBuyWarehouse->installEventFilter(this);

    // The returned bool reports whether the line was added, so the sale tab learns the outcome of
    // its own add action.
    saleTab.SetAddToPurchaseList([this](const demands::SaleFilter& filter, const std::string& currency) {
        using demands::CellOf;
        using demands::FilterCell;
        return btnFiltersClick({CellOf(filter, FilterCell::Name), CellOf(filter, FilterCell::Standart),
                                CellOf(filter, FilterCell::Size), CellOf(filter, FilterCell::Marka),
                                CellOf(filter, FilterCell::Quantity), CellOf(filter, FilterCell::Unit)},
                               currency);
    });
    // The list is still empty here, so the purchase grid shows no rows and the sum label shows the
    // list's initial "0.0".
    Synchronise();
}

std::vector<QWidget*> PurchaseArea::ListButtons() const
{
    return {m_btnRefreshBuyList, m_btnClearListBuy, m_btnDelFilter};
}

void PurchaseArea::SetGoodsLabels()
{
    m_purchaseModel->SetHeaders(PurchaseHeaders(m_data));
}

// The failure path clears the wait cursor, because an operation may have set it and then thrown
// before resetting it. Synchronise then runs once more after ReportFailures returns, so the grids
// match the list on both paths.
void PurchaseArea::Handle(const std::function<void()>& handler)
{
    platform::ReportFailures(this, handler, [this] {
        SetBusy(false);
        Synchronise();
    });
    Synchronise();
}

bool PurchaseArea::btnFiltersClick(const FilterGoods& goods, const std::string& currency)
{
    bool added = false;
    // If the handler throws, `added` keeps its initial false.
    Handle([&] { added = m_list.Add(goods, currency); });
    return added;
}

void PurchaseArea::btnDelFilterClick()
{
    Handle([&] {
        const int row = m_sgFilters->SelectedRow();
        // A negative row becomes 0, so the first line is deleted.
        m_list.DeleteLine(static_cast<std::size_t>(std::max(row, 0)));
    });
}

void PurchaseArea::btnClearListBuyClick()
{
    Handle([&] { m_list.Clear(); });
}

void PurchaseArea::btnRefreshBuyListClick()
{
    Handle([&] { m_list.Refresh(); });
}

void PurchaseArea::sgListBuyWarehouseSelectCell(int row)
{
    // The row comes from a valid current index, so it is never negative when the cast runs.
    Handle([&] { m_list.SelectWarehouse(static_cast<std::size_t>(row)); });
}

void PurchaseArea::btnViewWarehouseClick()
{
    Handle([&] {
        // ShowWarehouse also clears the list's view-warehouse flag. Handle's Synchronise then
        // disables the button until the warehouse grid receives focus again.
        const auto [goods, warehouse] =
            m_list.ShowWarehouse(static_cast<std::size_t>(std::max(m_sgFilters->SelectedRow(), 0)));
        // The seventh SaleFilter cell is left empty; the eighth carries the selected warehouse
        // number, or an empty string when none is selected.
        demands::SaleFilter cells{goods.Name,     goods.Standart, goods.Size,    goods.Marka,
                                  goods.Quantity, goods.Unit,     std::string(), warehouse};
        m_saleTab.ShowWarehouseGoods(cells);
    });
}

void PurchaseArea::btnAddBuyBlockClick()
{
    Handle([&] { m_list.CreateBlock(); });
}

bool PurchaseArea::eventFilter(QObject* watched, QEvent* event)
{
    // The button is enabled directly as well as through the list flag, because no Synchronise
    // follows this event.
    if (watched == m_sgListBuyWarehouse && event->type() == QEvent::FocusIn) {
        m_list.WarehouseGridEntered();
        m_btnViewWarehouse->setEnabled(true);
    }
    return QWidget::eventFilter(watched, event);
}

void PurchaseArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The base handler runs first so that width() and height() already hold the new size when
    // ApplyLayout reads them.
    ApplyLayout();
}

void PurchaseArea::Inform(const std::string& text)
{
    platform::Messages().Inform(this, Text(text));
}

std::optional<ClientChoice> PurchaseArea::AskClient()
{
    // Any wait cursor is cleared so that the modal dialog is not shown under the hourglass.
    SetBusy(false);
    entry::TFAddClientCode dialog(m_data, this);
    dialog.Fill();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ClientChoice{dialog.ClientCode(), dialog.BranchId(), dialog.FinanceSourceId()};
}

// Each busy call pushes one override cursor, and one non-busy call pops every stacked cursor. A
// single SetBusy(false) therefore undoes nested busy calls and cursors set elsewhere.
void PurchaseArea::SetBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void PurchaseArea::ShowCreatedBlock()
{
    // The list, cleared after a successful block, is redrawn before the hook switches to the buy
    // blocks.
    Synchronise();
    if (m_hooks.ShowCreatedBlock)
        m_hooks.ShowCreatedBlock();
}

void PurchaseArea::ReloadBuyBlocks()
{
    if (m_hooks.ReloadBuyBlocks)
        m_hooks.ReloadBuyBlocks();
}

void PurchaseArea::Synchronise()
{
    std::vector<GridRow> lines;
    int number = 0;
    for (const PurchaseLine& line : m_list.Lines()) {
        const FilterGoods& g = line.Goods;
        // Numbering restarts at 1 on each rebuild; the second cell stays empty.
        lines.push_back({{NumberCell(++number),
                          {},
                          {Text(g.Name), Left, {}},
                          {Text(g.Standart), Left, {}},
                          {Text(g.Size), Left, {}},
                          {Text(g.Marka), Left, {}},
                          {Text(g.Quantity), Right, {}},
                          {Text(g.Unit), Qt::AlignCenter, {}},
                          {Text(line.WarehouseCount), Right, {}},
                          {Text(core::GroupDigits(line.Price)), Right, {}},
                          {Text(line.Currency), Right, {}}},
                         Qt::white,
                         {}});
    }
    // The selection is read before SetRows replaces the rows, then clamped to the new range. For
    // example, with row 2 selected among 3 lines and the last line deleted, clamp(2, 0, 1) selects
    // row 1. An empty model still gets selectRow(0).
    const int selectedLine = m_sgFilters->SelectedRow();
    m_purchaseModel->SetRows(std::move(lines));
    m_sgFilters->selectRow(std::clamp(selectedLine, 0, std::max(0, m_purchaseModel->rowCount() - 1)));

    // Refilling and reselecting the warehouse grid fires currentRowChanged; this flag stops those
    // signals from pricing the list again.
    m_filling = true;
    std::vector<GridRow> warehouses;
    number = 0;
    for (const Warehouse& warehouse : m_list.Warehouses())
        warehouses.push_back({{NumberCell(++number),
                               {Text(warehouse.Number), Right, {}},
                               {Text(warehouse.Location), Right, {}}},
                              Qt::white,
                              {}});
    m_warehouseModel->SetRows(std::move(warehouses));
    if (const auto selected = m_list.SelectedWarehouse())
        m_sgListBuyWarehouse->selectRow(static_cast<int>(*selected));
    m_filling = false;

    m_lbAllSumResult->setText(Text(m_list.TotalText()));
    m_btnAddBuyBlock->setEnabled(m_list.AddBlockEnabled());
    m_btnViewWarehouse->setEnabled(m_list.ViewWarehouseEnabled());
}

void PurchaseArea::ApplyLayout()
{
    // Worked example for a widget 1600 wide and 300 high: warehouseWidth is clamp(400, 350, 500) =
    // 400, gridWidth is 1600 − 400 − 166 = 1034, gridHeight is 216, and the buttons start at 1454
    // and end at 1594. At width 800 the warehouse grid takes its minimum of 350.
    const int warehouseWidth = std::clamp(width() / 4, 350, 500);
    const int gridWidth = std::max(200, width() - warehouseWidth - 166);
    const int gridHeight = std::max(60, height() - 84);
    const int top = 22;
    m_lbPurchases->setGeometry(4, 2, 200, 18);
    m_sgFilters->setGeometry(4, top, gridWidth, gridHeight);
    m_lbWarehouses->setGeometry(gridWidth + 12, 2, 200, 18);
    m_sgListBuyWarehouse->setGeometry(gridWidth + 12, top, warehouseWidth, gridHeight);
    const int buttonsLeft = gridWidth + warehouseWidth + 20;
    int y = top;
    for (QPushButton* button :
         {m_btnRefreshBuyList, m_btnClearListBuy, m_btnDelFilter, m_btnViewWarehouse, m_btnAddBuyBlock}) {
        button->setGeometry(buttonsLeft, y, 140, 25);
        // Buttons are 25 high with a 6-pixel gap, stacked in connection order.
        y += 31;
    }
    const int sumTop = top + gridHeight + 6;
    // Both sum labels sit under the right end of the purchase grid, to the left of the warehouse
    // grid's edge at gridWidth + 12.
    m_lbAllSum->setGeometry(gridWidth + 12 - 260, sumTop, 130, 18);
    m_lbAllSumResult->setGeometry(gridWidth + 12 - 120, sumTop, 240, 18);

    m_sgFilters->SetColumnWidths({{36, 48}, {24, 13, 13, 9, 8, 4, 8, 10}, {}});
    m_sgListBuyWarehouse->SetColumnWidths({{36, 48}, {}, {}});
}

}  // namespace ardvion::blocks
