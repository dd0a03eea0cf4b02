/*
 * Builds and drives the Qt widget of the "Торги" tab: the sale half above the buy half in a
 * vertical splitter, each with a block grid, a stacked page area (demand grid, block page, demand
 * page, and on the sale side the own-warehouse page) and a column of action buttons. Clicks and
 * selection changes go to BlockLists and BlockPages through Handle, which reports failures and
 * then calls Synchronise to repaint grids, labels, buttons and pages from their state. The tab is
 * the BlockPagesView of the pages and is also handed to the lists. m_filling is set while models
 * are refilled, so the selection signals raised by repainting do not feed back into the lists or
 * pages.
 */
#include "blocks/blocks_tab.h"

#include "blocks/block_grids.h"
#include "blocks/block_page_widgets.h"
#include "core/money.h"
#include "demands/sale_demands_tab.h"
#include "platform/colors.h"
#include "platform/disabled_while.h"
#include "platform/mark_pictures.h"
#include "platform/message_boxes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ardvion::blocks {

namespace {

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
constexpr std::uint32_t Lime = 0x00FF00;

// A mark's place in the picture list the grids are given.
constexpr int Mark(platform::StateImage image)
{
    return static_cast<int>(image);
}

// The mark slots of a row take these indexes; -1 means no picture in that slot.
constexpr int OwnCounter = Mark(platform::StateImage::OwnCounterMark);
constexpr int OtherCounter = Mark(platform::StateImage::OtherCounterMark);
constexpr int NewRow = Mark(platform::StateImage::NewRow);
constexpr int InEditing = Mark(platform::StateImage::InEditing);
constexpr int SellerTerms = Mark(platform::StateImage::SellerConditionsOffer);
constexpr int Closed = Mark(platform::StateImage::BlockStatus9);
constexpr int OwnPartial = Mark(platform::StateImage::OwnType3Offer);
constexpr int OtherPartial = Mark(platform::StateImage::OtherType3Offer);

GridCell Money(const std::string& value)
{
    // Digits grouped, then right-aligned like every money cell.
    return {Text(core::GroupDigits(value)), Right, {}};
}

QColor RowColour(bool own, bool haveBuyer = false)
{
    // Own (yellow) wins over having a buyer (lime); the rest are white. Sale and demand rows pass
    // no buyer flag, so they are only yellow or white.
    return platform::FromTColor(own ? platform::tcolor::Yellow : haveBuyer ? Lime : platform::tcolor::White);
}

QRadioButton* Radio(const char* name, const char* caption, QWidget* parent)
{
    auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

QLabel* Caption(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QStringList DemandHeaders(const core::ReferenceData& data, bool saleSide)
{
    // Column order: №, Пр., one column per goods label, quantity, unit, then the side's price, VAT
    // and cost columns, currency last; DemandRow must give its cells in the same order.
    QStringList headers{QStringLiteral("№"), QStringLiteral("Пр.")};
    for (const std::string& label : data.GoodsLabels)
        headers << Text(label);
    headers << QStringLiteral("Количество") << QStringLiteral("Ед");
    if (saleSide)
        headers << QStringLiteral("Цена без НДС") << QStringLiteral("НДС,%") << QStringLiteral("Сумма НДС")
                << QStringLiteral("Стоимость(+НДС)");
    else
        headers << QStringLiteral("Цена(без НДС)") << QStringLiteral("Стоим.без НДС");
    headers << QStringLiteral("Валюта");
    return headers;
}

int InnerMark(bool inEdit, int status)
{
    // Editing outranks status 9: a closed block still in editing shows the editing mark.
    return inEdit ? InEditing : status == 9 ? Closed : -1;
}

GridRow BuyRow(int number, const BuyBlockRow& block)
{
    // The third slot shows the own-counter mark for any nonzero CROSS_BLOCK, whether or not the
    // block is own.
    return {{NumberCell(number),
             {},
             {QString::number(block.Id), Right, {}},
             Money(block.Sum),
             {Text(block.Time), Qt::AlignCenter, {}},
             {Text(block.Client), Left, {}}},
            RowColour(block.Own, block.HaveBuyer),
            {-1, InnerMark(block.InEdit, block.Status), block.Cross != 0 ? OwnCounter : -1}};
}

GridRow SaleRow(int number, const SaleBlockRow& block)
{
    // ID_TYPE picks the third mark: 2 seller terms, 1 counter block, 3 partial offer, own or other
    // for 1 and 3; any other type shows none.
    int counter = -1;
    if (block.Type == 2)
        counter = SellerTerms;
    else if (block.Type == 1)
        counter = block.Own ? OwnCounter : OtherCounter;
    else if (block.Type == 3)
        counter = block.Own ? OwnPartial : OtherPartial;
    return {{NumberCell(number),
             {},
             {QString::number(block.BuyBlockId), Right, {}},
             Money(block.Sum),
             Money(block.Vat),
             {Text(block.Time), Qt::AlignCenter, {}},
             {Text(block.Place), Left, {}},
             {Text(block.Weight), Right, {}},
             {Text(block.DeliveryTerm), Qt::AlignCenter, Text(block.DeliveryHint)},
             {Text(block.PaymentTerms), Qt::AlignCenter, Text(block.PaymentHint)},
             {Text(block.DeliveryCondition), Left, {}}},
            RowColour(block.Own),
            {-1, InnerMark(block.InEdit, block.Status), counter}};
}

GridRow DemandRow(int number, const BlockDemandRow& demand, bool saleSide)
{
    GridRow row{{NumberCell(number),
                 {},
                 {Text(demand.Name), Left, {}},
                 {Text(demand.Standart), Left, {}},
                 {Text(demand.Size), Left, {}},
                 {Text(demand.Marka), Left, {}},
                 {Text(demand.Quantity), Right, {}},
                 {Text(demand.Unit), Qt::AlignCenter, {}},
                 Money(demand.Price)},
                RowColour(demand.Own),
                {demand.New ? NewRow : -1, demand.Edit ? InEditing : -1,
                 demand.CrossMark ? (demand.Own ? OwnCounter : OtherCounter) : -1}};
    // The VAT cells go before Cost so the sale grid lines up with its headers.
    if (saleSide) {
        row.Cells.push_back({Text(demand.VatPercent), Right, {}});
        row.Cells.push_back(Money(demand.VatSum));
    }
    row.Cells.push_back(Money(demand.Cost));
    row.Cells.push_back({Text(demand.Currency), Qt::AlignCenter, {}});
    return row;
}

}  // namespace

BlocksTab::BlocksTab(BlocksTabContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_calls(m_context.Service, m_context.Feedback),
      m_lists(m_context.Service, m_context.Session, m_context.Data, *this),
      m_pages(m_calls, m_context.Session, m_context.Data, m_lists, static_cast<BlockPagesView&>(*this))
{
    setObjectName("tsBlocks");
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(BuildSaleHalf());
    split->addWidget(BuildBuyHalf());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    SideKnown();
    ApplyLayout();
}

BlocksTab::~BlocksTab() = default;

QWidget* BlocksTab::DemandPanel(QWidget* half, const char* caption, const char* gridName,
                                TextGridModel& model, BlockGrid*& grid)
{
    auto* panel = new QWidget(half);
    // The grid is handed back through the reference, so the caller's member points at it.
    grid = new BlockGrid(QString::fromUtf8(gridName), model, m_context.Pictures, panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Caption(caption, panel));
    layout->addWidget(grid);
    return panel;
}

// Each button starts disabled until ShowButtons applies its state; the stored member pointer picks
// that state out of BlockButtons, and the click goes through Handle.
QVBoxLayout* BlocksTab::TableButtons(QWidget* half, std::initializer_list<ButtonDesign> designs)
{
    auto* column = new QVBoxLayout;
    for (const ButtonDesign& design : designs) {
        QPushButton* button = NamedButton(design.Name, design.Caption, half);
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, click = design.Click] { Handle(click); });
        column->addWidget(button);
        m_tableButtons.push_back({button, design.State});
    }
    column->addStretch();
    return column;
}

void BlocksTab::LayOutHalf(QWidget* half, std::initializer_list<QWidget*> options, QWidget* lastOption,
                           BlockGrid* grid, QWidget* demandPanel, QVBoxLayout* buttons)
{
    // Options at the left, a stretch, then lastOption at the far right (the " >>> " toggle on the
    // sale half).
    auto* top = new QHBoxLayout;
    for (QWidget* widget : options)
        top->addWidget(widget);
    top->addStretch();
    if (lastOption)
        top->addWidget(lastOption);
    auto* grids = new QHBoxLayout;
    // The block grid and the page area share the width equally; the button column keeps its own.
    grids->addWidget(grid, 1);
    grids->addWidget(demandPanel, 1);
    grids->addLayout(buttons);
    auto* layout = new QVBoxLayout(half);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addLayout(grids);
}

QWidget* BlocksTab::BuildSaleHalf()
{
    auto* half = new QWidget(this);
    auto* caption = Caption("Блоки на продажу", half);
    m_rbSaleAll = Radio("RzRadioButton1", "Все", half);
    m_rbSaleAll->setChecked(true);
    m_rbSelfSaleBlocks = Radio("rbSelfSaleBlocks", "Свои", half);
    m_rbCrossSaleBlocks = Radio("rbCrossSaleBlocks", "Встречные", half);
    m_rbNewSaleBlocks = new QCheckBox(QStringLiteral("Новые"), half);
    m_rbNewSaleBlocks->setObjectName("rbNewSaleBlocks");
    // The "Новые" boxes are created hidden and never connected.
    m_rbNewSaleBlocks->hide();
    m_btnSaleBlockRefresh = NamedButton("btnSaleBlockRefresh", "Обновить", half);
    m_btnSaleListDemandsHide = NamedButton("btnSaleListDemandsHide", " >>> ", half);
    m_btnAboutSaleBlock = NamedButton("btnAboutSaleBlock", "О блоке", half);
    m_btnAboutSale = NamedButton("btnAboutSale", "О продаже", half);
    m_lbWarehouseNum = new QLabel(half);
    m_lbWarehouseNum->setObjectName("lbWarehouseNum");
    m_lbWarehouseNum->setTextFormat(Qt::PlainText);
    m_lbWHSaleAddUslPost = new QLabel(half);
    m_lbWHSaleAddUslPost->setObjectName("lbWHSaleAddUslPost");
    m_lbWHSaleAddUslPost->setTextFormat(Qt::PlainText);
    m_lbAllSumInSaleBlockValue = new QLabel(half);
    m_lbAllSumInSaleBlockValue->setObjectName("lbAllSumInSaleBlockValue");
    // Hidden, yet Synchronise still writes the total into it, like the buy-side label.
    m_lbAllSumInSaleBlockValue->hide();

    m_saleModel = new TextGridModel({"№", "Пр.", "Встр.Бл.", "Стоим.без НДС", "Сумма НДС", "Время", "Место",
                                     "Вес(т)", "Срок пост-ки", "Условия оплаты", "Условия пост-ки"},
                                    1, this);
    m_sgListSaleBlocks = new BlockGrid("sgListSaleBlocks", *m_saleModel, m_context.Pictures, half);
    m_saleDemandsModel = new TextGridModel(DemandHeaders(m_context.Data, true), 1, this);
    m_saleDemandPanel = DemandPanel(half, "Список продаж", "sgSaleListDemandsInBlock", *m_saleDemandsModel,
                                    m_sgSaleListDemandsInBlock);

    constexpr BlockSide sale = BlockSide::Sale;
    // The list order is the order of the buttons in the column and in m_tableButtons; no click
    // checks the selection itself, the pages get the selected row or none.
    QVBoxLayout* buttons = TableButtons(
        half, {
                  {"btnAddSaleDemandToBlock", "Добавить продажу", &BlockButtons::AddSale,
                   [this] { m_pages.OpenOwnWarehouse(SelectedSaleDemandId()); }},
                  {"btnEditSaleDemandInBlock", "Изменить продажу", &BlockButtons::ChangeSale,
                   [this] { m_pages.OpenDemandPage(sale, SelectedDemand(sale)); }},
                  {"btnDelSaleDemandInBlock", "Снять продажу", &BlockButtons::RemoveSale,
                   [this] { m_pages.RemoveDemand(sale, SelectedDemand(sale)); }},
                  {"btnEditSaleBlock", "Изменить блок", &BlockButtons::EditSaleBlock,
                   [this] { m_pages.OpenBlockPage(sale, true); }},
                  {"btnDelSaleBlock", "Удалить блок", &BlockButtons::DeleteSaleBlock,
                   [this] { m_pages.DeleteBlock(sale); }},
                  {"btnAddSaleBlockInTenders", "Подать блок", &BlockButtons::SubmitSaleBlock,
                   [this] { m_pages.Submit(sale); }},
                  {"btnBuySaleBlock", "Купить блок", &BlockButtons::Buy, [this] { m_pages.BuyBlock(); }},
                  {"btnSellerTerms", "Условия продавца", &BlockButtons::SellerTerms,
                   [this] { m_pages.AcceptSellerTerms(); }},
              });
    // Built before ConnectPages, which needs the pages this creates.
    m_salePages = PageArea(half, sale, m_saleDemandPanel);

    LayOutHalf(half,
               {caption, m_rbSaleAll, m_rbSelfSaleBlocks, m_rbCrossSaleBlocks, m_rbNewSaleBlocks,
                m_btnSaleBlockRefresh, m_btnAboutSaleBlock, m_btnAboutSale, m_lbWarehouseNum,
                m_lbWHSaleAddUslPost},
               m_btnSaleListDemandsHide, m_sgListSaleBlocks, m_salePages, buttons);

    connect(m_rbSaleAll, &QRadioButton::clicked, this, [this] { rbSaleChoiceClick(BlockChoice::All); });
    connect(m_rbSelfSaleBlocks, &QRadioButton::clicked, this,
            [this] { rbSaleChoiceClick(BlockChoice::Self); });
    connect(m_rbCrossSaleBlocks, &QRadioButton::clicked, this,
            [this] { rbSaleChoiceClick(BlockChoice::Cross); });
    connect(m_btnSaleBlockRefresh, &QPushButton::clicked, this, [this] { btnSaleBlockRefreshClick(); });
    connect(m_btnSaleListDemandsHide, &QPushButton::clicked, this, [this] { btnSaleListDemandsHideClick(); });
    connect(m_sgListSaleBlocks->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sgListSaleBlocksHeaderClick(column); });
    connect(m_sgListSaleBlocks->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Ignored while the grids are being refilled; the lists are told whether the grid
                // has focus.
                if (!m_filling && current.isValid())
                    Handle([&] {
                        m_lists.SelectSaleBlock(static_cast<std::size_t>(current.row()),
                                                m_sgListSaleBlocks->hasFocus());
                    });
            });
    connect(m_btnAboutSale, &QPushButton::clicked, this, [this] {
        const int row = m_sgSaleListDemandsInBlock->SelectedRow();
        const auto& demands = m_lists.SaleDemands();
        // Only a selected row within the list with a positive id, and only when the host gave
        // ShowDemandInfo; otherwise the click does nothing.
        if (row >= 0 && static_cast<std::size_t>(row) < demands.size() && demands[row].Id > 0 &&
            m_context.ShowDemandInfo)
            Handle([&] { m_context.ShowDemandInfo(demands[static_cast<std::size_t>(row)].Id); });
    });
    connect(m_btnAboutSaleBlock, &QPushButton::clicked, this,
            [this] { Handle([&] { m_pages.OpenBlockPage(BlockSide::Sale, false); }); });
    connect(m_sgListSaleBlocks, &QAbstractItemView::doubleClicked, this,
            [this] { Handle([&] { m_pages.OpenBlockPage(BlockSide::Sale, false); }); });
    // A demand selected while its page is open refills that page through DemandSelected.
    connect(m_sgSaleListDemandsInBlock->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_filling)
            Handle([&] { m_pages.DemandSelected(BlockSide::Sale, SelectedDemand(BlockSide::Sale)); });
    });
    ConnectPages(BlockSide::Sale);
    return half;
}

QWidget* BlocksTab::BuildBuyHalf()
{
    auto* half = new QWidget(this);
    auto* caption = Caption("Блоки на покупку", half);
    m_rbBuyAll = Radio("RzRadioButton3", "Все", half);
    m_rbBuyAll->setChecked(true);
    m_rbSelfBuyBlocks = Radio("rbSelfBuyBlocks", "Свои", half);
    m_rbCrossBuyBlocks = Radio("rbCrossBuyBlocks", "Встречные", half);
    m_rbNewBuyBlocks = new QCheckBox(QStringLiteral("Новые"), half);
    m_rbNewBuyBlocks->setObjectName("rbNewBuyBlocks");
    m_rbNewBuyBlocks->hide();
    m_btnBuyBlockRefresh = NamedButton("btnBuyBlockRefresh", "Обновить", half);
    m_btnAboutBuyBlock = NamedButton("btnAboutBuyBlock", "О блоке", half);
    m_btnAboutBuy = NamedButton("btnAboutBuy", "О покупке", half);
    m_lbAllSumInBuyBlockValue = new QLabel(half);
    m_lbAllSumInBuyBlockValue->setObjectName("lbAllSumInBuyBlockValue");
    m_lbAllSumInBuyBlockValue->hide();

    m_buyModel = new TextGridModel({"№", "Пр.", "Блок", "Стоим.без НДС", "Время", "Клиент"}, 1, this);
    m_sgListBuyBlocks = new BlockGrid("sgListBuyBlocks", *m_buyModel, m_context.Pictures, half);
    m_buyDemandsModel = new TextGridModel(DemandHeaders(m_context.Data, false), 1, this);
    m_buyDemandPanel = DemandPanel(half, "Список покупок", "sgBuyListDemandsInBlock", *m_buyDemandsModel,
                                   m_sgBuyListDemandsInBlock);

    constexpr BlockSide buy = BlockSide::Buy;
    QVBoxLayout* buttons = TableButtons(
        half, {
                  {"btnDelBuyDemandInBlock", "Снять покупку", &BlockButtons::RemoveBuy,
                   [this] { m_pages.RemoveDemand(buy, SelectedDemand(buy)); }},
                  {"btnEditBuyDemandInBlock", "Изменить покупку", &BlockButtons::ChangeBuy,
                   [this] { m_pages.OpenDemandPage(buy, SelectedDemand(buy)); }},
                  {"btnEditBuyBlock", "Изменить блок", &BlockButtons::EditBuyBlock,
                   [this] { m_pages.OpenBlockPage(buy, true); }},
                  {"btnDelBuyBlock", "Удалить блок", &BlockButtons::DeleteBuyBlock,
                   [this] { m_pages.DeleteBlock(buy); }},
                  {"btnAddBuyBlockInTenders", "Подать блок", &BlockButtons::SubmitBuyBlock,
                   [this] { m_pages.Submit(buy); }},
                  {"btnAddSaleBlock", "Блок на продажу", &BlockButtons::SaleBlockFor,
                   [this] { m_pages.CreateCounterBlock(); }},
                  {"btnSelectToFilter", "Выбрать в фильтр", &BlockButtons::PickToFilter,
                   [this] { m_pages.TakeIntoFilter(SelectedDemand(buy), SelectedSaleDemandId()); }},
              });
    m_buyPages = PageArea(half, buy, m_buyDemandPanel);

    LayOutHalf(half,
               {caption, m_rbBuyAll, m_rbSelfBuyBlocks, m_rbCrossBuyBlocks, m_rbNewBuyBlocks,
                m_btnBuyBlockRefresh, m_btnAboutBuyBlock, m_btnAboutBuy},
               nullptr, m_sgListBuyBlocks, m_buyPages, buttons);

    connect(m_rbBuyAll, &QRadioButton::clicked, this, [this] { rbBuyChoiceClick(BlockChoice::All); });
    connect(m_rbSelfBuyBlocks, &QRadioButton::clicked, this, [this] { rbBuyChoiceClick(BlockChoice::Self); });
    connect(m_rbCrossBuyBlocks, &QRadioButton::clicked, this,
            [this] { rbBuyChoiceClick(BlockChoice::Cross); });
    connect(m_btnBuyBlockRefresh, &QPushButton::clicked, this, [this] { btnBuyBlockRefreshClick(); });
    // A plain click repeats the selection of the current row.
    connect(m_sgListBuyBlocks, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // Also fires when the row is already current, where currentRowChanged would not.
        Handle([&] { m_lists.SelectBuyBlock(static_cast<std::size_t>(index.row())); });
    });
    connect(m_sgListBuyBlocks->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_filling && current.isValid())
                    Handle([&] { m_lists.SelectBuyBlock(static_cast<std::size_t>(current.row())); });
            });
    connect(m_btnAboutBuy, &QPushButton::clicked, this, [this] {
        const int row = m_sgBuyListDemandsInBlock->SelectedRow();
        const auto& demands = m_lists.BuyDemands();
        if (row >= 0 && static_cast<std::size_t>(row) < demands.size() && demands[row].Id > 0 &&
            m_context.ShowDemandInfo)
            Handle([&] { m_context.ShowDemandInfo(demands[static_cast<std::size_t>(row)].Id); });
    });
    connect(m_btnAboutBuyBlock, &QPushButton::clicked, this,
            [this] { Handle([&] { m_pages.OpenBlockPage(BlockSide::Buy, false); }); });
    connect(m_sgListBuyBlocks, &QAbstractItemView::doubleClicked, this,
            [this] { Handle([&] { m_pages.OpenBlockPage(BlockSide::Buy, false); }); });
    connect(m_sgBuyListDemandsInBlock->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_filling)
            Handle([&] { m_pages.DemandSelected(BlockSide::Buy, SelectedDemand(BlockSide::Buy)); });
    });
    // The same as "Выбрать в фильтр".
    connect(m_sgBuyListDemandsInBlock, &QAbstractItemView::doubleClicked, this, [this] {
        Handle([&] { m_pages.TakeIntoFilter(SelectedDemand(BlockSide::Buy), SelectedSaleDemandId()); });
    });
    ConnectPages(BlockSide::Buy);
    return half;
}

QStackedWidget* BlocksTab::PageArea(QWidget* half, BlockSide side, QWidget* demandPanel)
{
    // The demand panel goes in first; PaintPages switches back to it whenever the side shows no
    // page.
    auto* area = new QStackedWidget(half);
    area->addWidget(demandPanel);
    // References to the member pointers, so the pages built here are what ConnectPages and
    // PaintPages later read.
    auto*& blockInfo = side == BlockSide::Buy ? m_pageBuyBlockInfo : m_pageSaleBlockInfo;
    auto*& demandInfo = side == BlockSide::Buy ? m_pageBuyDemandInfo : m_pageSaleDemandInfo;
    blockInfo = new BlockInfoPage(m_pages.Terms(side), side, area);
    demandInfo = new DemandInfoPage(side, area);
    area->addWidget(blockInfo);
    area->addWidget(demandInfo);
    // Only the sale area gets the own-warehouse page, so m_pageSelfWarehouse is a single member.
    if (side == BlockSide::Sale) {
        m_pageSelfWarehouse = new OwnWarehousePage(m_pages.Warehouse(), m_context.Data, m_context.Pictures, area);
        area->addWidget(m_pageSelfWarehouse);
    }
    return area;
}

void BlocksTab::ConnectPages(BlockSide side)
{
    // A null button is skipped, leaving that action unconnected.
    const auto on = [this](QPushButton* button, std::function<void()> click) {
        if (button)
            connect(button, &QPushButton::clicked, this, [this, click = std::move(click)] { Handle(click); });
    };
    BlockInfoPage* blockInfo = side == BlockSide::Buy ? m_pageBuyBlockInfo : m_pageSaleBlockInfo;
    DemandInfoPage* demandInfo = side == BlockSide::Buy ? m_pageBuyDemandInfo : m_pageSaleDemandInfo;
    on(blockInfo->SaveButton(), [this, side] { m_pages.SaveTerms(side); });
    on(blockInfo->BuyerTermsButton(), [this] { m_pages.ApplyBuyerTerms(); });
    on(blockInfo->CloseButton(), [this, side] { m_pages.ClosePage(side); });
    on(demandInfo->SaveButton(),
       [this, side, demandInfo] { m_pages.SaveDemand(side, SelectedDemand(side), demandInfo->Edits()); });
    on(demandInfo->CloseButton(), [this, side] { m_pages.ClosePage(side); });
    // The buy side has no own-warehouse page to wire.
    if (side == BlockSide::Buy)
        return;
    OwnWarehousePage* warehouse = m_pageSelfWarehouse;
    // clear true clears the filter, false loads the list, both for the sale demand currently
    // selected elsewhere.
    const auto load = [this, warehouse](QPushButton* button, bool clear) {
        platform::DisabledWhile running(button);
        if (clear)
            m_pages.Warehouse().ClearFilter(SelectedSaleDemandId());
        else
            m_pages.Warehouse().Load(SelectedSaleDemandId());
    };
    on(warehouse->ApplyButton(), [load, warehouse] { load(warehouse->ApplyButton(), false); });
    on(warehouse->ClearButton(), [load, warehouse] { load(warehouse->ClearButton(), true); });
    // Enter in the filter row does the same as "Применить", wrapped in Handle here because it is
    // not a button click.
    connect(&warehouse->FilterRow(), &demands::SaleFilterRow::EnterPressed, this,
            [this, load, warehouse] { Handle([&] { load(warehouse->ApplyButton(), false); }); });
    on(warehouse->AddButton(), [this] { m_pages.AddOwnDemand(SelectedSaleDemandId()); });
    on(warehouse->CloseButton(), [this] { m_pages.ClosePage(BlockSide::Sale); });
}

std::optional<std::size_t> BlocksTab::SelectedDemand(BlockSide side) const
{
    const int row = (side == BlockSide::Buy ? m_sgBuyListDemandsInBlock : m_sgSaleListDemandsInBlock)->SelectedRow();
    // Any negative row, no selection, becomes nothing.
    return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
}

int BlocksTab::SelectedSaleDemandId() const
{
    // 0 when the host gave no callback.
    return m_context.SelectedSaleDemandId ? m_context.SelectedSaleDemandId() : 0;
}

void BlocksTab::PaintPages()
{
    // Opening a sale-side page shows the demand panel again.
    if (m_salePages->isVisibleTo(this) == m_lists.SaleDemandPanelHidden())
        ApplyLayout();
    for (const BlockSide side : {BlockSide::Buy, BlockSide::Sale}) {
        const bool buy = side == BlockSide::Buy;
        QStackedWidget* area = buy ? m_buyPages : m_salePages;
        QWidget* shown = buy ? m_buyDemandPanel : m_saleDemandPanel;
        // None keeps the side's demand panel.
        switch (m_pages.Shown(side)) {
        case SidePage::None:
            break;
        case SidePage::BlockInfo:
            shown = buy ? m_pageBuyBlockInfo : m_pageSaleBlockInfo;
            break;
        case SidePage::DemandInfo:
            shown = buy ? m_pageBuyDemandInfo : m_pageSaleDemandInfo;
            break;
        case SidePage::OwnWarehouse:
            shown = m_pageSelfWarehouse;
            break;
        }
        (buy ? m_pageBuyBlockInfo : m_pageSaleBlockInfo)->Paint();
        (buy ? m_pageBuyDemandInfo : m_pageSaleDemandInfo)->Paint(m_pages.Demand(side));
        area->setCurrentWidget(shown);
    }
    // Painted once, outside the loop, since only the sale side has it.
    m_pageSelfWarehouse->Paint();
}

void BlocksTab::BlockSelected(bool saleSide)
{
    m_pages.BlockSelected(saleSide ? BlockSide::Sale : BlockSide::Buy);
}

bool BlocksTab::Confirm(const std::string& question)
{
    // Parented to the tab; true for Yes, as BlockPagesView requires.
    return platform::Messages().Confirm(this, Text(question));
}

void BlocksTab::Inform(const std::string& text)
{
    platform::Messages().Inform(this, Text(text));
}

void BlocksTab::SetUpdateNewInfo()
{
    // Does nothing when the host gave no callback.
    if (m_context.SetUpdateNewInfo)
        m_context.SetUpdateNewInfo();
}

void BlocksTab::Handle(const std::function<void()>& handler)
{
    // Synchronise is also handed to ReportFailures, and runs once more after it returns, so the
    // screen follows whatever state the handler left.
    platform::ReportFailures(this, handler, [this] { Synchronise(); });
    Synchronise();
}

void BlocksTab::Warn(const std::string& text)
{
    platform::Messages().Warn(this, Text(text));
}

void BlocksTab::SideKnown()
{
    // The buttons are reset before CrossBuyChoiceVisible is read from them.
    m_lists.ResetButtons();
    m_rbCrossBuyBlocks->setVisible(m_lists.Buttons().CrossBuyChoiceVisible);
    Synchronise();
}

void BlocksTab::SetGoodsLabels()
{
    // Rebuilt because the goods columns come from the reference data's labels.
    m_saleDemandsModel->SetHeaders(DemandHeaders(m_context.Data, true));
    m_buyDemandsModel->SetHeaders(DemandHeaders(m_context.Data, false));
    m_pageSelfWarehouse->SetGoodsLabels();
}

void BlocksTab::Reload()
{
    try {
        // A failure still synchronises the screen with whatever the lists now hold, then goes on
        // to the caller, with no report here.
        m_lists.Reload();
    } catch (...) {
        Synchronise();
        throw;
    }
    Synchronise();
}

void BlocksTab::Tick()
{
    // A tick only counts the blocks' times down and may free their buttons:
    // the demand grids and the pages, with whatever is being typed there, stay as they are.
    m_lists.Tick();
    // Only the block rows and buttons are repainted; Synchronise would refill the demand grids and
    // repaint the pages.
    ShowBlockRows();
    ShowButtons();
}

void BlocksTab::RefreshBuyBlocks()
{
    Handle([&] { m_lists.ReloadBuyList(); });
}

void BlocksTab::ShowCreatedBlock()
{
    // Inside one Handle, so a failing reload skips the selection and the screen is synchronised
    // once after.
    Handle([&] {
        m_lists.Reload();
        m_lists.SelectLastBuyBlock();
    });
}

void BlocksTab::rbSaleChoiceClick(BlockChoice choice)
{
    Handle([&] { m_lists.SetSaleChoice(choice); });
}

void BlocksTab::rbBuyChoiceClick(BlockChoice choice)
{
    Handle([&] { m_lists.SetBuyChoice(choice); });
}

void BlocksTab::btnSaleBlockRefreshClick()
{
    // Disabled while the refresh runs, so a second click cannot start another.
    m_btnSaleBlockRefresh->setEnabled(false);
    Handle([&] {
        // The session state is refreshed first, when the host gave a way to, so the list loads
        // against it.
        if (m_context.RefreshSessionState)
            m_context.RefreshSessionState();
        m_lists.ReloadSaleList();
    });
    m_btnSaleBlockRefresh->setEnabled(true);
}

void BlocksTab::btnBuyBlockRefreshClick()
{
    m_btnBuyBlockRefresh->setEnabled(false);
    Handle([&] {
        if (m_context.RefreshSessionState)
            m_context.RefreshSessionState();
        m_lists.ReloadBuyList();
    });
    m_btnBuyBlockRefresh->setEnabled(true);
}

void BlocksTab::btnSaleListDemandsHideClick()
{
    Handle([&] { m_lists.ToggleSaleDemandPanel(); });
    // The toggle changes which column widths apply, so the layout is redone after it.
    ApplyLayout();
}

void BlocksTab::sgListSaleBlocksHeaderClick(int column)
{
    // Column 3 is "Стоим.без НДС", the only sortable one.
    if (column == 3)
        Handle([&] { m_lists.CycleSaleSort(); });
}

void BlocksTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column widths are set again on each resize.
    ApplyLayout();
}

void BlocksTab::ShowBlockRows()
{
    // Guards against selectRow below calling back into SelectSaleBlock or SelectBuyBlock.
    m_filling = true;
    std::vector<GridRow> rows;
    int number = 0;
    // Rows are numbered from 1 in list order.
    for (const SaleBlockRow& block : m_lists.SaleBlocks())
        rows.push_back(SaleRow(++number, block));
    m_saleModel->SetRows(std::move(rows));
    if (const auto row = m_lists.SelectedSaleRow())
        m_sgListSaleBlocks->selectRow(static_cast<int>(*row));
    m_sgListSaleBlocks->SetSortArrow(m_lists.SaleSort());

    rows.clear();
    number = 0;
    for (const BuyBlockRow& block : m_lists.BuyBlocks())
        rows.push_back(BuyRow(++number, block));
    m_buyModel->SetRows(std::move(rows));
    // Resets the moved-from vector; it is not used again.
    rows.clear();
    if (const auto row = m_lists.SelectedBuyRow())
        m_sgListBuyBlocks->selectRow(static_cast<int>(*row));
    m_filling = false;
}

void BlocksTab::ShowButtons()
{
    const BlockButtons& states = m_lists.Buttons();
    for (const TableButton& table : m_tableButtons) {
        // The stored member pointer selects this button's state in BlockButtons.
        const ButtonState& state = states.*(table.State);
        table.Button->setVisible(state.Visible);
        table.Button->setEnabled(state.Enabled);
    }
    // "О продаже" is not in m_tableButtons: only its enabled state comes from the lists, never its
    // visibility.
    m_btnAboutSale->setEnabled(states.AboutSale.Enabled);
}

void BlocksTab::Synchronise()
{
    // Block rows first; the demand grids, labels and buttons follow, and the pages come last
    // because DemandSelected below refreshes the demand page they paint.
    ShowBlockRows();
    m_filling = true;
    for (const bool saleSide : {true, false}) {
        const auto& listed = saleSide ? m_lists.SaleDemands() : m_lists.BuyDemands();
        std::vector<GridRow> demands;
        int number = 0;
        for (const BlockDemandRow& demand : listed)
            demands.push_back(DemandRow(++number, demand, saleSide));
        // The demand row stays selected across a reload, and refills an open demand page.
        const BlockSide side = saleSide ? BlockSide::Sale : BlockSide::Buy;
        // Read before SetRows replaces the rows; a row past the new list's end is dropped.
        const std::optional<std::size_t> selected = SelectedDemand(side);
        (saleSide ? m_saleDemandsModel : m_buyDemandsModel)->SetRows(std::move(demands));
        if (selected && *selected < listed.size()) {
            (saleSide ? m_sgSaleListDemandsInBlock : m_sgBuyListDemandsInBlock)->selectRow(static_cast<int>(*selected));
            // Called directly, since m_filling keeps the selection signal from doing it.
            m_pages.DemandSelected(side, selected);
        }
    }
    m_filling = false;

    m_lbWarehouseNum->setVisible(m_lists.WarehouseLabelVisible());
    m_lbWarehouseNum->setText(Text(m_lists.WarehouseLabel()));
    m_lbWHSaleAddUslPost->setText(Text(m_lists.PlaceLabel()));
    m_lbAllSumInBuyBlockValue->setText(Text(m_lists.BuyTotal()));
    m_lbAllSumInSaleBlockValue->setText(Text(m_lists.SaleTotal()));
    m_btnSaleListDemandsHide->setText(m_lists.SaleDemandPanelHidden() ? QStringLiteral(" <<< ")
                                                                      : QStringLiteral(" >>> "));
    ShowButtons();
    PaintPages();
}

void BlocksTab::ApplyLayout()
{
    // With the sale demand panel hidden, the sale block grid gets other column widths; the buy
    // grids' widths never change.
    const bool hidden = m_lists.SaleDemandPanelHidden();
    m_salePages->setVisible(!hidden);
    m_sgListBuyBlocks->SetColumnWidths({{28, 42}, {16, 32, 26}, {}});
    if (hidden)
        m_sgListSaleBlocks->SetColumnWidths({{28, 42}, {6, 10, 14, 10, 10, 8, 12, 15}, {}});
    else
        m_sgListSaleBlocks->SetColumnWidths({{28, 42}, {16, 28, 28}, {60, 60, 120, 120, 200}});
    m_sgBuyListDemandsInBlock->SetColumnWidths({{28, 40}, {20, 12, 10, 8, 8, 6, 10, 14}, {}});
    m_sgSaleListDemandsInBlock->SetColumnWidths({{28, 40}, {20, 12, 10, 8, 8, 4, 6, 5, 8, 12}, {}});
}

}  // namespace ardvion::blocks
