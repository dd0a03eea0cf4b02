/*
 * Builds the sell-demand dialog: a goods list with a filter row on the left, and the chosen lot's
 * description, quantity, price, terms and extra information on the right. Init or the filter
 * buttons fill the list from service responses. Choosing a row asks the service for that good's
 * lot and shows it. Save checks the numbers, sends the demand and closes with its id once the
 * service accepts it. A GridColumns helper sizes the list's columns, and its width callback
 * realigns the filter cells under goods columns 1 to 4. m_terms is shared by the terms block and
 * the save request, so a lot's preselected terms go into the demand.
 */
#include "entry/add_sale_demand.h"

#include "entry/field_captions.h"
#include "entry/form_parts.h"
#include "entry/terms_block.h"
#include "platform/grid_columns.h"
#include "platform/message_boxes.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace ardvion::entry {

namespace {

using service::TradingOperation;

// The list's design width in pixels; sgSaleGoodsResize only ever widens the list beyond it.
constexpr int GoodsGridWidth = 274;
// Each column's share of the grid width in percent; together they add up to 107.
constexpr std::array<int, 6> GoodsColumnPercents = {7, 40, 20, 10, 10, 20};
constexpr int FilterCellCount = 5;  // name, size, grade, quantity, and the caret's hiding place
constexpr int CaretCell = 4;
// The good's id is stored under this role on each row's column-0 item.
constexpr int IdRole = Qt::UserRole;
constexpr int GoodsNumberColumn = 0;
constexpr int GoodsQuantityColumn = 4;
constexpr int GoodsPriceColumn = 5;

int GoodsColumnWidth(int gridWidth, int column)
{
    // Rounded to the nearest pixel. At 274 pixels, column 1 gets 274*40/100 = 109.6, so 110, and
    // column 0 gets 19.18, so 19.
    return static_cast<int>(
        std::lround(gridWidth * GoodsColumnPercents[static_cast<std::size_t>(column)] / 100.0));
}

}  // namespace

TFAddSaleDemand::TFAddSaleDemand(service::CallPatterns& calls, const state::SessionValues& session,
                                 const core::ReferenceData& data, QWidget* parent)
    : QDialog(parent), m_calls(calls), m_session(session), m_data(data), m_terms(data)
{
    // Runs after m_terms has been built from the data, since FormCreate wraps m_terms in the terms
    // block.
    FormCreate();
}

TFAddSaleDemand::~TFAddSaleDemand() = default;

void TFAddSaleDemand::FormCreate()
{
    setObjectName("TFAddSaleDemand");
    setWindowTitle(QStringLiteral("Подача заявки на продажу"));
    // m_terms is set up before the TermsBlock built on it below.
    m_terms.FormCreate();

    // The goods list with its filter row.
    m_sgSaleFilter = new QTableWidget(1, FilterCellCount, this);
    m_sgSaleFilter->setObjectName("sgSaleFilter");
    m_sgSaleFilter->horizontalHeader()->hide();
    m_sgSaleFilter->verticalHeader()->hide();
    m_sgSaleFilter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sgSaleFilter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Any edit trigger, so a key typed in a cell starts editing it at once.
    m_sgSaleFilter->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Tab leaves the filter row (the arrows move between its cells), or the trader could not Tab out of it.
    m_sgSaleFilter->setTabKeyNavigation(false);
    // One row high plus a few pixels, as both scroll bars are off.
    m_sgSaleFilter->setFixedHeight(m_sgSaleFilter->verticalHeader()->defaultSectionSize() + 4);
    for (int cell = 0; cell < FilterCellCount; ++cell)
        m_sgSaleFilter->setItem(0, cell, new QTableWidgetItem());
    // Lets eventFilter catch Enter pressed on the table while no cell is being edited.
    m_sgSaleFilter->installEventFilter(this);
    // Enter in a cell being typed in applies the filter as well.
    connect(m_sgSaleFilter->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // The delegate closes with SubmitModelCache on Enter. Leaving a cell by Tab or a
                // click uses another hint and does not filter again.
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    btnSaleFilterClick();
            });

    auto* btnSaleFilter = new QPushButton(QStringLiteral("Применить"), this);
    btnSaleFilter->setObjectName("btnSaleFilter");
    // Not auto-default, so focusing a filter button does not make it the one Enter presses.
    btnSaleFilter->setAutoDefault(false);
    auto* btnSaleFilterClear = new QPushButton(QStringLiteral("Очистить"), this);
    btnSaleFilterClear->setObjectName("btnSaleFilterClear");
    btnSaleFilterClear->setAutoDefault(false);
    connect(btnSaleFilter, &QPushButton::clicked, this, [this] { btnSaleFilterClick(); });
    connect(btnSaleFilterClear, &QPushButton::clicked, this, [this] { btnSaleFilterClearClick(); });

    m_sgSaleGoods =
        DataGrid("sgSaleGoods",
                 {QStringLiteral("№"), GoodsCaption(m_data, GoodsAttribute::NameGood),
                  GoodsCaption(m_data, GoodsAttribute::SizeGood), GoodsCaption(m_data, GoodsAttribute::Marka),
                  QStringLiteral("Кол-во"), QStringLiteral("Цена")},
                 this);
    m_sgSaleGoods->setFixedWidth(GoodsGridWidth);
    m_goodsColumns = new platform::GridColumns(
        *m_sgSaleGoods,
        // The design's shares while every column gets what it needs; else each
        // column its need and a share of what is left.
        [this](int width) {
            const int count = static_cast<int>(GoodsColumnPercents.size());
            std::vector<int> shares;
            std::vector<int> needs;
            bool fits = true;
            for (int column = 0; column < count; ++column) {
                shares.push_back(GoodsColumnWidth(width, column));
                needs.push_back(m_goodsColumns->MinimumWidth(column));
                fits = fits && shares.back() >= needs.back();
            }
            if (fits)
                return shares;
            // The design's shares add up to more than the whole; the spare room is
            // shared out in their proportions and no further.
            const int spare = std::max(0, width - std::accumulate(needs.begin(), needs.end(), 0));
            const int percents = std::accumulate(GoodsColumnPercents.begin(), GoodsColumnPercents.end(), 0);
            for (int column = 0; column < count; ++column)
                shares[static_cast<std::size_t>(column)] =
                    needs[static_cast<std::size_t>(column)] +
                    spare * GoodsColumnPercents[static_cast<std::size_t>(column)] / percents;
            return shares;
        },
        {.WholeColumns = {GoodsNumberColumn, GoodsQuantityColumn, GoodsPriceColumn},
         .WholeCell = {},
         .CellPadding = 2 * GridTextMargin + 2,
         .HeaderExtra = 0,
         .CellText = {}});
    // Each width change moves the filter cells along with their columns.
    m_goodsColumns->OnWidthsChanged = [this] { PlaceGoodsFilter(); };
    connect(m_sgSaleGoods, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (row >= 0 && row != previousRow)
                    sgSaleGoodsSelectCell(row);
            });

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Перечень товаров"), this));
    auto* filterButtons = new QHBoxLayout;
    filterButtons->addWidget(btnSaleFilter);
    filterButtons->addWidget(btnSaleFilterClear);
    filterButtons->addStretch(1);
    left->addLayout(filterButtons);
    // The filter row starts 1 pixel right of the goods grid's column 0.
    auto* filterRow = new QWidget(this);
    auto* filterRowLayout = new QHBoxLayout(filterRow);
    filterRowLayout->setContentsMargins(0, 0, 0, 0);
    filterRowLayout->addWidget(m_sgSaleFilter);
    filterRowLayout->addStretch(1);
    left->addWidget(filterRow);
    left->addWidget(m_sgSaleGoods, 1);

    // The chosen lot.
    m_description = new GoodsDescription(m_data, this);
    m_controls = CreateDemandControls(this);
    m_termsBlock = new TermsBlock(m_terms, this);
    connect(m_controls.btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(m_controls.btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(m_description);
    right->addLayout(m_controls.values);
    right->addWidget(m_termsBlock);
    right->addWidget(new QLabel(QStringLiteral("Доп.информация"), this));
    right->addWidget(m_controls.mmAddInformation);
    right->addStretch(1);
    right->addLayout(m_controls.buttons);
    AlignCaptionColumns({m_description->layout(), m_controls.values, m_termsBlock->layout()});

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    std::vector<QWidget*> order = {btnSaleFilter, btnSaleFilterClear,       m_sgSaleFilter,
                                   m_sgSaleGoods, m_controls.edDemandValue, m_controls.edPrice};
    for (QWidget* choice : m_termsBlock->TabControls())
        order.push_back(choice);
    order.insert(order.end(), {m_controls.mmAddInformation, m_controls.btnSave, m_controls.btnCancel});
    TabInOrder(order);
    // The caret waits in the filter row, whatever comes first in the Tab order.
    m_sgSaleFilter->setFocus();
    // Cell 4 gets zero width in PlaceGoodsFilter, so the caret stays out of sight until the trader
    // moves into a filter cell.
    m_sgSaleFilter->setCurrentCell(0, CaretCell);
    // A single blank row until Init supplies the goods.
    FillGoods({});
}

void TFAddSaleDemand::Init(const std::string& goodsResponse)
{
    // Init shows rounded prices, while the filter shows prices as received.
    FillGoods(ReadGoodsRows(m_data, goodsResponse, GoodsPrices::Rounded));
}

void TFAddSaleDemand::FillGoods(const std::vector<GoodsRow>& rows)
{
    // The blocker keeps the rebuild from firing currentCellChanged, which would ask the service
    // for a lot.
    const QSignalBlocker quiet(m_sgSaleGoods);
    m_sgSaleGoods->clearContents();
    // There is always at least one row. An empty list gets a blank row whose id of -1 makes
    // choosing it do nothing.
    m_sgSaleGoods->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    if (rows.empty()) {
        for (int column = 0; column < m_sgSaleGoods->columnCount(); ++column)
            m_sgSaleGoods->setItem(0, column, new QTableWidgetItem());
        m_sgSaleGoods->item(0, 0)->setData(IdRole, -1);
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const GoodsRow& goods = rows[index];
        const int row = static_cast<int>(index);
        const std::array<QString, 6> cells = {QString::number(row + 1), Text(goods.NameGood),
                                              Text(goods.SizeGood), Text(goods.Marka),
                                              Text(goods.Quantity), Text(goods.Price)};
        for (int column = 0; column < static_cast<int>(cells.size()); ++column)
            m_sgSaleGoods->setItem(row, column,
                                   new QTableWidgetItem(cells[static_cast<std::size_t>(column)]));
        m_sgSaleGoods->item(row, 0)->setData(IdRole, goods.IdGood);
    }
    // No row is current, so that a click on any row chooses its lot.
    m_sgSaleGoods->setCurrentCell(-1, -1);
    // The shown lot is no longer tied to a row, so a failed choice after this leaves no row
    // current.
    m_lotRow = -1;
    sgSaleGoodsResize();
}

void TFAddSaleDemand::sgSaleGoodsSelectCell(int row)
{
    bool loaded = false;
    // ReportFailures shows any exception raised inside. loaded then stays false, and the previous
    // row is restored below.
    platform::ReportFailures(this, [&] {
        const QTableWidgetItem* slot = m_sgSaleGoods->item(row, 0);
        const int idGood = slot ? slot->data(IdRole).toInt() : -1;
        // A blank row or a missing item gives -1; ids of zero or less are never asked about.
        if (idGood <= 0)
            return;
        const std::optional<std::string> response = AskService(
            m_calls.Service(), TradingOperation::GetGoodInfo, GoodInfoRequest(m_session, idGood), this);
        if (!response)
            return;
        // The previous lot is replaced only once a response has arrived, and m_lotRow moves with
        // it.
        m_lot = DemandGoods::ReadLot(m_data, core::DecodeResponse(*response).Joined());
        m_lotRow = row;
        ShowLot();
        loaded = true;
    });
    if (loaded)
        return;
    // The previous lot stays whole, and its row the current one.
    const QSignalBlocker quiet(m_sgSaleGoods);
    // Done under a blocker so restoring the row does not start another load. With no lot row,
    // nothing is left current.
    m_sgSaleGoods->setCurrentCell(m_lotRow, m_lotRow < 0 ? -1 : 0);
}

void TFAddSaleDemand::ShowLot()
{
    ShowDemandGoods(m_lot, *m_description, m_controls);
    // The lot's own terms are preselected before the block repaints.
    m_terms.Preselect(m_lot.Terms);
    m_termsBlock->Paint();
}

GoodsFilter TFAddSaleDemand::FilterCells() const
{
    const auto cell = [this](int column) { return ToUtf8(m_sgSaleFilter->item(0, column)->text()); };
    // Only the four visible cells; the caret cell is left out.
    return {cell(0), cell(1), cell(2), cell(3)};
}

void TFAddSaleDemand::btnSaleFilterClick()
{
    platform::ReportFailures(this, [&] {
        const core::RequestBuilder request = GoodsFilterRequest(m_session, FilterCells());
        // When Sendable refuses the request, nothing is asked and the list is left as it was.
        if (!Sendable(this, m_data, {&request}))
            return;
        const std::optional<std::string> response =
            AskService(m_calls.Service(), TradingOperation::GetMetalAllGoods, request.Build(), this);
        // A missing response also leaves the list as it was.
        if (response)
            FillGoods(ReadGoodsRows(m_data, *response, GoodsPrices::AsReceived));
    });
}

void TFAddSaleDemand::btnSaleFilterClearClick()
{
    for (int cell = 0; cell < FilterCellCount; ++cell)
        m_sgSaleFilter->item(0, cell)->setText({});
    // The caret goes back to its hidden cell, and the filter is applied with every cell empty.
    m_sgSaleFilter->setCurrentCell(0, CaretCell);
    btnSaleFilterClick();
}

bool TFAddSaleDemand::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sgSaleFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter on the table itself, with no cell open for editing, applies the filter. The event
        // is consumed so it goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSaleFilterClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFAddSaleDemand::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFAddSaleDemand::FormShow()
{
    // Runs on each show, after the base class's handling, so the widths are fitted to the dialog
    // as shown.
    sgSaleGoodsResize();
}

// The list is as wide as its design unless the quantities and prices of the
// goods need more: then it widens so that none of them is cut.
void TFAddSaleDemand::sgSaleGoodsResize()
{
    // Frames and room for a vertical scroll bar, plus each column's need. Needs summing 300 with a
    // 2-pixel frame and a 15-pixel scroll bar ask for 319, which beats the design width of 274.
    int needed = 2 * m_sgSaleGoods->frameWidth() + m_sgSaleGoods->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_sgSaleGoods->columnCount(); ++column)
        needed += m_goodsColumns->MinimumWidth(column);
    m_sgSaleGoods->setFixedWidth(std::max(GoodsGridWidth, needed));
    // Refit lays the columns out again and, through OnWidthsChanged, realigns the filter row.
    m_goodsColumns->Refit();
}

void TFAddSaleDemand::PlaceGoodsFilter()
{
    // The filter cells stand under goods columns 1 to 4; the last hides the caret.
    int filterWidth = 8;
    for (int cell = 0; cell < CaretCell; ++cell) {
        m_sgSaleFilter->setColumnWidth(cell, m_sgSaleGoods->columnWidth(cell + 1));
        filterWidth += m_sgSaleGoods->columnWidth(cell + 1);
    }
    m_sgSaleFilter->setColumnWidth(CaretCell, 0);
    m_sgSaleFilter->setFixedWidth(filterWidth);
    // The left margin moves the row past column 0, plus 1 pixel: a 19-pixel column 0 gives a
    // 20-pixel margin.
    m_sgSaleFilter->parentWidget()->layout()->setContentsMargins(m_sgSaleGoods->columnWidth(0) + 1, 0, 0, 0);
}

void TFAddSaleDemand::btnSaveClick()
{
    platform::ReportFailures(this, [&] { SaveDemand(); });
}

void TFAddSaleDemand::SaveDemand()
{
    const std::optional<QuantityAndPrice> numbers =
        CheckedForSave(this, m_controls, m_lot.LotValueNumber, m_terms);
    if (!numbers)
        return;
    const core::RequestBuilder request =
        SaleDemandRequest(m_session, m_lot, *numbers, m_terms, AddInformationOf(m_controls));
    if (!Sendable(this, m_data, {&request}))
        return;
    // Built once, so TellCounterDemand and the service get the same text.
    const std::string text = request.Build();
    TellCounterDemand(this, m_calls.Service(), text);
    const std::optional<std::string> response =
        AskService(m_calls.Service(), TradingOperation::AddMetalDemand, text, this);
    if (!response)
        return;
    const int demandId = AddedDemandId(*response);
    // A negative id means the demand was not taken, and the dialog stays open for another attempt.
    if (demandId < 0) {
        platform::Messages().Inform(this, QStringLiteral("Заявка не принята! Повторите подачу заявки!"));
        return;
    }
    // The id is kept for the caller before the dialog is accepted.
    m_savedDemandId = demandId;
    accept();
}

}  // namespace ardvion::entry
