/*
 * Runs the sale demand editing dialog. Init marks the demand as edited on the exchange, loads its
 * goods and the lots offered for joining, and fills the form and the join grid. A click or Space
 * on a lot's check cell toggles it through JoinedLots, which calls SetEditStatus for that lot, and
 * the quantity field is reset to the new available total. Saving checks the numbers and terms,
 * stops if any request holds a field that cannot be sent, reports a counter demand and finishes
 * the edit. Closing without a save, or destroying the form, goes through ReleaseEditMarks.
 */
#include "entry/edit_sale_demand.h"

#include "entry/field_captions.h"
#include "entry/form_parts.h"
#include "entry/terms_block.h"
#include "platform/colors.h"
#include "platform/message_boxes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace ardvion::entry {

namespace {

using service::TradingOperation;

// The grid keeps each lot's state in its items: the check painter and the text colour callback
// read these roles from column 0.
constexpr int IdRole = Qt::UserRole;        // the lot's ID_DEMAND, 0 once refused
// Stored as 1 or -1 rather than a bool; the painter tests for a value above 0.
constexpr int TickRole = Qt::UserRole + 1;  // 1 ticked, -1 not
constexpr int CheckColumn = 0;
// Column 3 holds the lot's raw LOT_VALUE and is hidden when the grid is built.
constexpr int LotValueColumn = 3;
// Both values go through platform::FromTColor, so they are written in its colour encoding rather
// than Qt's.
constexpr std::uint32_t Silver = 0xC0C0C0;
constexpr std::uint32_t Red = 0x0000FF;

// Column 0 of a lot that can still be ticked: a flat check box, inset by 2.
class JoinCheckPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The button colour fills the cell first, so a refused lot or a blank row shows an empty
        // cell with no box.
        painter->fillRect(option.rect, option.palette.button());
        if (index.data(IdRole).toInt() <= 0)
            return;
        QStyleOptionButton box;
        box.rect = option.rect.adjusted(2, 2, -2, -2);
        box.state =
            QStyle::State_Enabled | (index.data(TickRole).toInt() > 0 ? QStyle::State_On : QStyle::State_Off);
        box.features = QStyleOptionButton::Flat;
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, painter);
    }
};

}  // namespace

TFEditSaleDemand::TFEditSaleDemand(service::CallPatterns& calls, const state::SessionValues& session,
                                   const core::ReferenceData& data, QWidget* parent)
    : QDialog(parent), m_calls(calls), m_session(session), m_data(data), m_terms(data)
{
    FormCreate();
}

TFEditSaleDemand::~TFEditSaleDemand()
{
    try {
        // Running this after reject is harmless: ReleaseEditMarks returns at once when m_marksHeld
        // is already false.
        ReleaseEditMarks();
    } catch (...) {
        // Nothing may leave a destructor; the exchange drops stale marks itself.
    }
}

void TFEditSaleDemand::FormCreate()
{
    setObjectName("TFEditSaleDemand");
    setWindowTitle(QStringLiteral("Редактирование заявки на продажу"));
    // m_terms is prepared before the TermsBlock built on it below.
    m_terms.FormCreate();

    m_description = new GoodsDescription(m_data, this);
    m_controls = CreateDemandControls(this);
    // Every change of the quantity recolours it against the current available total.
    connect(m_controls.edDemandValue, &QLineEdit::textChanged, this, [this] { edDemandValueChange(); });
    connect(m_controls.btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(m_controls.btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Keeps the demand's ADD_USL_POST text without showing it.
    m_lbAddUslPost = HiddenLabel("lbAddUslPost", this);
    m_termsBlock = new TermsBlock(m_terms, this);

    m_sgJoinDemands = DataGrid(
        "sgJoinDemands", {QString(), QStringLiteral("Количество"), QStringLiteral("Цена"), QString()}, this,
        [](const QModelIndex& index) {
            // Text is silver when the row's IdRole is 0 or less, which covers refused lots and the
            // blank row of an empty list, and white otherwise.
            const bool refused = index.siblingAtColumn(CheckColumn).data(IdRole).toInt() <= 0;
            return platform::FromTColor(refused ? Silver : platform::tcolor::White);
        });
    m_sgJoinDemands->setItemDelegateForColumn(CheckColumn, new JoinCheckPainter(m_sgJoinDemands));
    m_sgJoinDemands->setColumnWidth(0, 30);
    m_sgJoinDemands->setColumnWidth(1, 100);
    // The price column stretches while the hidden value column takes no room.
    m_sgJoinDemands->setColumnHidden(LotValueColumn, true);
    m_sgJoinDemands->horizontalHeader()->setStretchLastSection(false);
    m_sgJoinDemands->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // The filter catches Space on the grid to toggle the current row.
    m_sgJoinDemands->installEventFilter(this);
    connect(m_sgJoinDemands, &QTableWidget::cellClicked, this,
            [this](int row, int column) { sgJoinDemandsClick(row, column); });

    auto* left = new QVBoxLayout;
    left->addWidget(m_description);
    left->addLayout(m_controls.values);
    left->addWidget(m_termsBlock);
    left->addWidget(new QLabel(QStringLiteral("Доп.информация"), this));
    left->addWidget(m_controls.mmAddInformation);
    left->addStretch(1);
    // The captions of the goods description, the quantity and price grid and the terms block all
    // get one common width.
    AlignCaptionColumns({m_description->layout(), m_controls.values, m_termsBlock->layout()});

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Лоты для объединения:"), this));
    right->addWidget(m_sgJoinDemands, 1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(m_controls.buttons);

    // Tab runs quantity, price, the terms controls, additional information, the join grid, then
    // Save and Close.
    std::vector<QWidget*> order = {m_controls.edDemandValue, m_controls.edPrice};
    for (QWidget* choice : m_termsBlock->TabControls())
        order.push_back(choice);
    order.insert(order.end(),
                 {m_controls.mmAddInformation, m_sgJoinDemands, m_controls.btnSave, m_controls.btnCancel});
    TabInOrder(order);
}

bool TFEditSaleDemand::Init(int demandId, int /*sessionStage*/)
{
    // A non-positive ID is refused before any exchange call, so nothing is marked.
    if (demandId <= 0)
        return false;
    m_idDemand = demandId;
    bool ready = false;
    platform::ReportFailures(this, [&] {
        // If marking the demand fails, m_marksHeld stays false and no release is sent.
        if (!SetDemandEditStatus(m_idDemand, 1))
            return;
        // Set before loading, so a load that fails below still has its mark released.
        m_marksHeld = true;
        ready = LoadDemand();
    });
    // Any step that did not complete leaves ready false, and the marks taken so far are released.
    if (!ready)
        ReleaseEditMarks();
    return ready;
}

bool TFEditSaleDemand::LoadDemand()
{
    // On failure AskService has already shown the exchange's message and returns nothing.
    const std::optional<std::string> demand = AskService(m_calls.Service(), TradingOperation::GetGoodByDemand,
                                                         GoodByDemandRequest(m_session, m_idDemand), this);
    if (!demand)
        return false;
    m_demand = DemandGoods::ReadDemand(m_data, core::DecodeResponse(*demand).Joined());
    // The demand is shown before the lots are asked for, so the form already holds it if that
    // second call fails.
    ShowDemand();
    const std::optional<std::string> lots =
        AskService(m_calls.Service(), TradingOperation::GetMetalSaleDemands4Edit,
                   SaleDemands4EditRequest(m_session, m_idDemand), this);
    if (!lots)
        return false;
    // The total starts from the demand's own quantity; no lot is ticked yet.
    m_joined = JoinedLots(m_demand.LotValueNumber, ReadJoinLots(m_data, *lots, m_demand));
    FillJoinGrid();
    return true;
}

void TFEditSaleDemand::ShowDemand()
{
    // The quantity is judged against the demand's own lot until lots join it.
    m_joined = JoinedLots(m_demand.LotValueNumber, {});
    ShowDemandGoods(m_demand, *m_description, m_controls);
    m_lbAddUslPost->setText(Text(m_demand.Terms.AddUslPost));
    // The demand's terms are preselected before the block is painted from them.
    m_terms.Preselect(m_demand.Terms);
    m_termsBlock->Paint();
}

void TFEditSaleDemand::FillJoinGrid()
{
    const std::vector<JoinLot>& lots = m_joined.Lots();
    // At least one row is kept: an empty list shows one blank row whose IdDemand 0 draws no box
    // and silver text.
    m_sgJoinDemands->setRowCount(std::max<int>(1, static_cast<int>(lots.size())));
    for (int row = 0; row < m_sgJoinDemands->rowCount(); ++row) {
        const JoinLot blank;
        const JoinLot& lot =
            row < static_cast<int>(lots.size()) ? lots[static_cast<std::size_t>(row)] : blank;
        const std::array<QString, 4> cells = {QString(), Text(lot.Quantity), Text(lot.Price),
                                              Text(lot.LotValue)};
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            // Items are reused across refills and created only for rows that have none yet.
            QTableWidgetItem* item = m_sgJoinDemands->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_sgJoinDemands->setItem(row, column, item);
            }
            item->setText(cells[static_cast<std::size_t>(column)]);
        }
        // The painter and the colour callback read IdRole only from column 0.
        m_sgJoinDemands->item(row, CheckColumn)->setData(IdRole, lot.IdDemand);
        m_sgJoinDemands->item(row, 1)->setData(TickRole, lot.Ticked ? 1 : -1);
        m_sgJoinDemands->item(row, CheckColumn)->setData(TickRole, lot.Ticked ? 1 : -1);
    }
    // The whole viewport is repainted so every check box reflects the new data.
    m_sgJoinDemands->viewport()->update();
}

bool TFEditSaleDemand::SetDemandEditStatus(int demand, int status)
{
    // Command's result is the success that JoinedLots::Toggle and Init test.
    return m_calls.Command(TradingOperation::SetEditStatus, SetEditStatusRequest(m_session, demand, status));
}

void TFEditSaleDemand::ReleaseEditMarks()
{
    if (!m_marksHeld)
        return;
    // Cleared before the call, so a release that fails or throws is never attempted again from
    // reject or the destructor.
    m_marksHeld = false;
    // One status 0 request with demand 0 is sent to release the marks of the demand and its ticked
    // lots together.
    SetDemandEditStatus(0, 0);
}

void TFEditSaleDemand::ToggleJoinDemand(int row)
{
    platform::ReportFailures(this, [&] {
        // Rejects rows out of range, such as currentRow -1 when no row is current, and refused
        // lots.
        if (!m_joined.CanToggle(row))
            return;
        const bool wasTicked = m_joined.Lots()[static_cast<std::size_t>(row)].Ticked;
        m_joined.Toggle(row, [this](int demand, int status) { return SetDemandEditStatus(demand, status); });
        // The quantity follows the total whenever a lot left or joined it.
        if (wasTicked || m_joined.Lots()[static_cast<std::size_t>(row)].Ticked)
            m_controls.edDemandValue->setText(Text(m_joined.AvailableLotValue().ToShortestString()));
        FillJoinGrid();
    });
}

void TFEditSaleDemand::sgJoinDemandsClick(int row, int column)
{
    // Only clicks on the check column toggle; clicks elsewhere just select the row.
    if (column == CheckColumn)
        ToggleJoinDemand(row);
}

bool TFEditSaleDemand::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sgJoinDemands && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToggleJoinDemand(m_sgJoinDemands->currentRow());
        // Space is consumed so the grid does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFEditSaleDemand::edDemandValueChange()
{
    // An empty or unreadable quantity counts as not within the total.
    const bool within =
        QuantityWithinAvailable(ToUtf8(m_controls.edDemandValue->text()), m_joined.AvailableLotValue());
    QPalette colours = m_controls.edDemandValue->palette();
    colours.setColor(QPalette::Text,
                     within ? palette().color(QPalette::WindowText) : platform::FromTColor(Red));
    m_controls.edDemandValue->setPalette(colours);
}

void TFEditSaleDemand::btnSaveClick()
{
    platform::ReportFailures(this, [&] { SaveDemand(); });
}

void TFEditSaleDemand::SaveDemand()
{
    // When nothing comes back the reason has already been shown to the user.
    const std::optional<QuantityAndPrice> numbers =
        CheckedForSave(this, m_controls, m_joined.AvailableLotValue(), m_terms);
    if (!numbers)
        return;
    const std::string addInformation = AddInformationOf(m_controls);
    const core::RequestBuilder check =
        EditCheckRequest(m_session, m_demand, *numbers, m_terms, addInformation);
    const core::RequestBuilder finish =
        FinishEditRequest(m_session, m_idDemand, m_demand, *numbers, m_terms, addInformation);
    // Both requests are checked before either is sent, so a refused field sends neither.
    if (!Sendable(this, m_data, {&check, &finish}))
        return;
    // The counter-demand check only informs; its result does not stop the save.
    TellCounterDemand(this, m_calls.Service(), check.Build());
    if (!AskService(m_calls.Service(), TradingOperation::FinishEditDemand, finish.Build(), this))
        return;
    // A finished correction ends every mark of the trader on the exchange.
    m_marksHeld = false;
    accept();
}

void TFEditSaleDemand::btnCancelClick()
{
    reject();
}

void TFEditSaleDemand::reject()
{
    // The release is attempted before the dialog closes.
    platform::ReportFailures(this, [&] { ReleaseEditMarks(); });
    QDialog::reject();
}

}  // namespace ardvion::entry
