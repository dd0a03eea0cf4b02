/*
 * DealsTab lays out the deals tab: scope, paging, count, sum and currency on top, a filter row
 * placed by hand under the goods columns, the grid, and two document buttons. User actions go to
 * DealsBook, mostly inside ReportFailures, and Synchronise then copies the book's rows and label
 * texts into the model and labels. Synchronise keeps the chosen deal and the scroll position when
 * that deal is still on the page. Document and deal-info actions stop the refresh timers for their
 * duration and start them again when they finish. In the favourites menu a left click applies an
 * item, while a right-button release deletes it through m_deletingFavourite.
 */
#include "deals/deals_tab.h"

#include "core/codec.h"
#include "deals/deal_info.h"
#include "deals/deal_documents.h"
#include "deals/deals_model.h"
#include "platform/colors.h"
#include "platform/disabled_while.h"
#include "platform/document_opener.h"
#include "platform/grid_columns.h"
#include "platform/message_boxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace ardvion::deals {

using platform::DisabledWhile;

namespace {

// Base colour shared by the filter row and its cells.
constexpr std::uint32_t FilterBackground = 0xD7D7D7;
// Height of the filter area, its cells and its buttons.
constexpr int FilterHeight = 22;
// Gap between the last filter cell and the first button.
constexpr int FilterButtonsGap = 8;
// Column widths in percent of the grid's width; the last column takes the rest.
constexpr std::array<int, DealColumnCount - 1> ColumnPercents = {2, 8, 18, 10, 10, 6, 6, 3, 7, 3, 7, 9, 4};

// Integer percent of the width per column, with the rest going to the last column and never less
// than 20. At width 1000 the percents add to 93, so the last column gets 70. At width 200 the
// shares add to 186, leaving 14, which becomes 20.
std::vector<int> StartingWidths(int gridWidth)
{
    std::vector<int> widths;
    int used = 0;
    for (int percent : ColumnPercents) {
        widths.push_back(gridWidth * percent / 100);
        used += widths.back();
    }
    widths.push_back(std::max(gridWidth - used, 20));
    return widths;
}

QPushButton* Button(const char* objectName, const char* caption, const char* hint, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(objectName);
    // A null hint leaves the button without a tooltip.
    if (hint)
        button->setToolTip(QString::fromUtf8(hint));
    return button;
}

QLabel* Label(const char* objectName, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (objectName)
        label->setObjectName(objectName);
    return label;
}

// Stops the refresh timers for an action and starts them again however it ends.
class TimersStopped {
public:
    // The timers stop on construction; the destructor restarts them together with server info,
    // also when the action throws out of its scope.
    explicit TimersStopped(demands::RefreshControl& refresh) : m_refresh(refresh) { m_refresh.StopTimers(); }
    ~TimersStopped() { m_refresh.StartTimers(/*serverInfoToo=*/true); }
    TimersStopped(const TimersStopped&) = delete;
    TimersStopped& operator=(const TimersStopped&) = delete;

private:
    demands::RefreshControl& m_refresh;
};

class WaitCursor {
public:
    // The override cursor lasts only while the object lives; restoring on destruction undoes
    // exactly this one push.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// m_book takes references into m_context, so m_context has to be built before it.
DealsTab::DealsTab(DealsContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_book(m_context.Calls, m_context.Session, m_context.Data),
      m_model(new DealsModel(m_context.Data, this))
{
    setObjectName("tabDeals");
    m_sgDeals = new QTableView(this);
    m_sgDeals->setObjectName("sgDeals");
    m_sgDeals->setModel(m_model);
    m_sgDeals->setItemDelegate(new platform::ElidingDelegate(m_sgDeals));
    platform::SetUpRowGrid(*m_sgDeals, 20);
    QPalette colours = m_sgDeals->palette();
    // The empty part of the grid gets the same gray as the cells' background role.
    colours.setColor(QPalette::Base, platform::FromTColor(platform::tcolor::Gray));
    m_sgDeals->setPalette(colours);
    connect(m_sgDeals, &QTableView::doubleClicked, this, &DealsTab::sgDealsDblClick);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(2);
    page->addWidget(BuildTop());
    page->addWidget(BuildFilter());
    page->addWidget(m_sgDeals, 1);
    page->addWidget(BuildButtons());
    // Amounts, the deal code, the unit, the currency and the time are never cut.
    m_columns =
        new platform::GridColumns(*m_sgDeals, StartingWidths,
                                  {.WholeColumns = {ColNumber, ColRegNumber, ColLotValue, ColUnit, ColPrice,
                                                    ColVatPercent, ColVatSum, ColSumDeal, ColValuta, ColTime},
                                   .WholeCell = {},
                                   .CellPadding = 8,
                                   .HeaderExtra = 0,
                                   .CellText = {}});
    // The filter row follows column resizes and sideways scrolling, as well as the tab's own
    // resizes.
    m_columns->OnWidthsChanged = [this] { PlaceFilterRow(); };
    connect(m_sgDeals->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFilterRow(); });
    // The book starts with the blank row and "0" labels, so the tab shows those until the first
    // load.
    Synchronise();
}

DealsTab::~DealsTab() = default;

QWidget* DealsTab::BuildTop()
{
    auto* top = new QWidget(this);
    m_rbDealsAll = new QRadioButton(QStringLiteral("Все"), top);
    m_rbDealsAll->setObjectName("rbDealsAll");
    // Checked from the start to match the query's default of all deals.
    m_rbDealsAll->setChecked(true);
    m_rbDealsSelf = new QRadioButton(QStringLiteral("Свои"), top);
    m_rbDealsSelf->setObjectName("rbDealsSelf");
    m_btnDealsLeft = Button("btnDealsLeft", "<", "Предыдущая страница", top);
    m_btnDealsRight = Button("btnDealsRight", ">", "Следующая страница", top);
    for (QPushButton* arrow : {m_btnDealsLeft, m_btnDealsRight})
        arrow->setFixedWidth(28);
    m_lbDealsCount = Label("lbDealsCount", "0", top);
    m_lbDealsCount->setMinimumWidth(48);
    m_lbDealsSum = Label("lbDealsSum", "0", top);
    m_lbDealsSum->setMinimumWidth(160);
    m_cbValuta = new QComboBox(top);
    m_cbValuta->setObjectName("cbValuta");
    // BYN is listed first, matching DealsQuery's default currency.
    for (std::string_view currency : TotalCurrencies)
        m_cbValuta->addItem(QString::fromUtf8(currency.data(), static_cast<int>(currency.size())));

    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_rbDealsAll);
    row->addWidget(m_rbDealsSelf);
    row->addSpacing(12);
    row->addWidget(m_btnDealsLeft);
    row->addWidget(m_btnDealsRight);
    row->addSpacing(12);
    row->addWidget(Label(nullptr, "Сделок - ", top));
    row->addWidget(m_lbDealsCount);
    row->addSpacing(16);
    row->addWidget(Label(nullptr, "Сумма сделок - ", top));
    row->addWidget(m_lbDealsSum);
    row->addSpacing(8);
    row->addWidget(Label(nullptr, "Валюта", top));
    row->addWidget(m_cbValuta);
    row->addStretch(1);

    connect(m_rbDealsAll, &QRadioButton::clicked, this, [this] { rbDealsClick(false); });
    connect(m_rbDealsSelf, &QRadioButton::clicked, this, [this] { rbDealsClick(true); });
    connect(m_btnDealsLeft, &QPushButton::clicked, this, &DealsTab::btnDealsLeftClick);
    connect(m_btnDealsRight, &QPushButton::clicked, this, &DealsTab::btnDealsRightClick);
    // Not wrapped in ReportFailures: a currency change sends no request.
    connect(m_cbValuta, &QComboBox::currentIndexChanged, this, &DealsTab::cbValutaChange);
    return top;
}

QWidget* DealsTab::BuildFilter()
{
    // No layout: the filter cells and buttons follow the grid's columns (PlaceFilterRow).
    m_filterArea = new QWidget(this);
    m_filterArea->setFixedHeight(FilterHeight);
    m_filterRow = new QWidget(m_filterArea);
    m_filterRow->setObjectName("sgDealsFilter");
    QPalette colours = m_filterRow->palette();
    colours.setColor(QPalette::Base, platform::FromTColor(FilterBackground));
    m_filterRow->setPalette(colours);
    for (std::size_t i = 0; i < m_sgDealsFilter.size(); ++i) {
        auto* cell = new QLineEdit(m_filterRow);
        // Cell names run from sgDealsFilterCell0 to sgDealsFilterCell3, in goods column order.
        cell->setObjectName(QStringLiteral("sgDealsFilterCell%1").arg(i));
        cell->setFrame(false);
        cell->setPalette(colours);
        // Enter in any cell does what the apply button does.
        connect(cell, &QLineEdit::returnPressed, this, &DealsTab::btnDealsFilterClick);
        m_sgDealsFilter[i] = cell;
    }
    m_btnDealsFilter = Button("btnDealsFilter", "Применить", nullptr, m_filterArea);
    m_btnDealsFilterClear = Button("btnDealsFilterClear", "Очистить", nullptr, m_filterArea);
    m_btnFavDealsFilterAdd = Button("btnFavDealsFilterAdd", "+", "Сохранить текущий фильтр", m_filterArea);
    m_btnFavDealsFilterAdd->setFixedWidth(28);
    m_btnFavDealsFilter =
        Button("btnFavDealsFilter", "Фильтр",
               "Избранные фильтры (для удаления кликните по элементу правой кнопкой мыши)", m_filterArea);
    m_pmFavDealsFilter = new QMenu(m_btnFavDealsFilter);
    m_pmFavDealsFilter->setObjectName("pmFavDealsFilter");
    // Lets eventFilter see mouse releases on the menu, where right-button deletion is done.
    m_pmFavDealsFilter->installEventFilter(this);
    m_btnFavDealsFilter->setMenu(m_pmFavDealsFilter);

    connect(m_btnDealsFilter, &QPushButton::clicked, this, &DealsTab::btnDealsFilterClick);
    connect(m_btnDealsFilterClear, &QPushButton::clicked, this, &DealsTab::btnDealsFilterClearClick);
    connect(m_btnFavDealsFilterAdd, &QPushButton::clicked, this, &DealsTab::btnFavDealsFilterAddClick);
    connect(m_pmFavDealsFilter, &QMenu::triggered, this, &DealsTab::pmFavDealsFilterItemClick);
    return m_filterArea;
}

QWidget* DealsTab::BuildButtons()
{
    auto* area = new QWidget(this);
    m_btnCreateDealList = Button("btnCreateDealList", "Информация о сделке",
                                 "Hint - Сформировать Excel-файл, содержащий информацию о сделке", area);
    m_btnCreateDealsList = Button("btnCreateDealsList", "Информация о сделках",
                                  "Hint - Сформировать Excel-файл, содержащий информацию о сделках", area);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_btnCreateDealList);
    row->addWidget(m_btnCreateDealsList);
    row->addStretch(1);
    connect(m_btnCreateDealList, &QPushButton::clicked, this, &DealsTab::btnCreateDealListClick);
    connect(m_btnCreateDealsList, &QPushButton::clicked, this, &DealsTab::btnCreateDealsListClick);
    return area;
}

void DealsTab::GetDeals()
{
    // Called by the desk's reload in the refresh cycle: the same page again, then the widgets.
    m_book.Load();
    Synchronise();
}

void DealsTab::Synchronise()
{
    // A refresh keeps the chosen deal chosen and the grid where the trader
    // scrolled it, so that a document is written for the deal the trader
    // picked; a new page starts at its first row.
    const QModelIndex current = m_sgDeals->currentIndex();
    // 0 when nothing is chosen; the blank row's -1 also fails the check below, so neither is
    // looked up.
    const int chosenDeal = current.isValid() ? current.data(DealsModel::DealIdRole).toInt() : 0;
    const int down = m_sgDeals->verticalScrollBar()->value();
    const int across = m_sgDeals->horizontalScrollBar()->value();
    m_model->SetRows(m_book.Rows());
    m_lbDealsCount->setText(QString::fromStdString(m_book.CountText()));
    m_lbDealsSum->setText(QString::fromStdString(m_book.SumText()));
    const int row = chosenDeal > 0 ? m_model->RowOfDeal(chosenDeal) : -1;
    // A deal no longer on the page, or none chosen, puts the selection on the first row.
    m_sgDeals->selectRow(std::max(row, 0));
    if (row >= 0)
        m_sgDeals->verticalScrollBar()->setValue(down);
    // The sideways position is always restored, since columns do not change between pages.
    m_sgDeals->horizontalScrollBar()->setValue(across);
}

void DealsTab::PlaceFilterRow()
{
    // The filter cells stand under the goods columns, also when the trader
    // resizes a column or the grid scrolls sideways; the buttons follow them.
    QWidget& viewport = *m_sgDeals->viewport();
    // The goods column's x in viewport coordinates is mapped through the tab into the filter area.
    // This accounts for the row header and for a negative position when the grid is scrolled
    // sideways.
    const int left =
        m_filterArea
            ->mapFrom(this, viewport.mapTo(this, QPoint(m_sgDeals->columnViewportPosition(ColNameGood), 0)))
            .x();
    int cellLeft = 0;
    for (int column = ColNameGood; column <= ColMarka; ++column) {
        const int width = m_sgDeals->columnWidth(column);
        // Each cell takes its column's width less one pixel; cellLeft adds up the full widths.
        m_sgDealsFilter[static_cast<std::size_t>(column - ColNameGood)]->setGeometry(cellLeft, 0, width - 1,
                                                                                     FilterHeight);
        cellLeft += width;
    }
    // The row spans the four goods columns, starting where the first of them starts on screen.
    m_filterRow->setGeometry(left, 0, cellLeft, FilterHeight);
    int buttonLeft = left + cellLeft + FilterButtonsGap;
    for (QPushButton* button :
         {m_btnDealsFilter, m_btnDealsFilterClear, m_btnFavDealsFilterAdd, m_btnFavDealsFilter}) {
        const int width =
            std::clamp(button->sizeHint().width(), button->minimumWidth(), button->maximumWidth());
        button->setGeometry(buttonLeft, 0, width, FilterHeight);
        // Two pixels between the buttons.
        buttonLeft += width + 2;
    }
}

void DealsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placed after the base handler, so the grid's new geometry is used.
    PlaceFilterRow();
}

void DealsTab::ReportFailures(const std::function<void()>& handler)
{
    // Hands the action and Synchronise to the platform's failure reporting, with this tab as the
    // widget.
    platform::ReportFailures(this, handler, [this] { Synchronise(); });
}

void DealsTab::ShowRefusal(const std::string& text)
{
    // A refusal goes to both the status line and an error box.
    m_context.Calls.Feedback().ShowStatus(text);
    m_context.Calls.Feedback().ShowErrorBox(text);
}

void DealsTab::TakeFilterCells()
{
    // Trimmed text is passed on, so surrounding blanks never reach the filter or a favourite.
    for (std::size_t i = 0; i < m_sgDealsFilter.size(); ++i)
        m_book.SetFilterCell(static_cast<int>(i), m_sgDealsFilter[i]->text().trimmed().toStdString());
}

void DealsTab::rbDealsClick(bool selfOnly)
{
    ReportFailures([&] {
        m_book.SetSelfOnly(selfOnly);
        Synchronise();
    });
}

void DealsTab::btnDealsLeftClick()
{
    ReportFailures([&] {
        DisabledWhile busy(m_btnDealsLeft);
        // Synchronise only when the book moved; false means nothing was loaded.
        if (m_book.PageLeft())
            Synchronise();
    });
}

void DealsTab::btnDealsRightClick()
{
    ReportFailures([&] {
        DisabledWhile busy(m_btnDealsRight);
        if (m_book.PageRight())
            Synchronise();
    });
}

void DealsTab::cbValutaChange()
{
    // The book recomputes from the rows already held and puts any missing-rate message on the
    // status line itself.
    m_book.SetCurrency(m_cbValuta->currentText().toStdString());
    m_lbDealsSum->setText(QString::fromStdString(m_book.SumText()));
}

void DealsTab::btnDealsFilterClick()
{
    ReportFailures([&] {
        TakeFilterCells();
        // Synchronise runs even when the filter is refused; the book's rows are then unchanged.
        m_book.ApplyFilter();
        Synchronise();
    });
}

void DealsTab::btnDealsFilterClearClick()
{
    ReportFailures([&] {
        // The widgets are emptied here because the book's ClearFilter clears only its own cells.
        for (QLineEdit* cell : m_sgDealsFilter)
            cell->clear();
        m_book.ClearFilter();
        Synchronise();
    });
}

void DealsTab::btnFavDealsFilterAddClick()
{
    // The typed text is taken first, so a favourite saves what is in the cells even if it was
    // never applied.
    TakeFilterCells();
    if (m_book.AddFavourite())
        m_pmFavDealsFilter->addAction(QString::fromStdString(m_book.Favourites().back().Caption));
}

bool DealsTab::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse releases on the favourites menu are looked at; everything else goes to the base
    // filter.
    if (watched == m_pmFavDealsFilter && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A right-button release chooses the item too, so that it can be deleted.
        if (mouse->button() == Qt::RightButton) {
            // A release over no item falls through to the default handling.
            if (QAction* item = m_pmFavDealsFilter->actionAt(mouse->position().toPoint())) {
                m_pmFavDealsFilter->close();
                m_deletingFavourite = true;
                // The flag is set only while the trigger runs, so the triggered handler reached
                // from this call deletes instead of applying.
                item->trigger();
                m_deletingFavourite = false;
                // The release is consumed so the menu does not also handle it as an ordinary
                // choice.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DealsTab::pmFavDealsFilterItemClick(QAction* item)
{
    const auto actions = m_pmFavDealsFilter->actions();
    // The menu position is the favourite index; an unknown action gives -1, which as size_t fails
    // the check below.
    const auto index = static_cast<std::size_t>(actions.indexOf(item));
    if (index >= m_book.Favourites().size())
        return;
    if (m_deletingFavourite) {
        m_book.RemoveFavourite(index);
        m_pmFavDealsFilter->removeAction(item);
        // deleteLater, because the action is still inside its own triggered signal.
        item->deleteLater();
        return;
    }
    ReportFailures([&] {
        m_book.ApplyFavourite(index);
        for (std::size_t i = 0; i < m_sgDealsFilter.size(); ++i)
            m_sgDealsFilter[i]->setText(QString::fromStdString(m_book.FilterCells()[i]));
        Synchronise();
    });
}

void DealsTab::btnCreateDealListClick()
{
    ReportFailures([&] {
        const QModelIndex current = m_sgDeals->currentIndex();
        const int dealId = current.isValid() ? current.data(DealsModel::DealIdRole).toInt() : -1;
        // No chosen deal, or the blank row, writes no document.
        if (dealId <= 0)
            return;
        TimersStopped stopped(m_context.Refresh);
        DealDocuments documents(m_context.Calls.Service(),
                                {m_context.Session.SectionId, m_context.Session.SessionId, &m_context.Data,
                                 m_context.DocumentsFolder, [] { return core::DateTime::Now(); },
                                 [](const std::filesystem::path& file) { platform::Documents().Open(file); }});
        // Only a refusal is shown here; other failures are left to ReportFailures.
        const DealDocumentsOutcome outcome = documents.WriteOne(dealId);
        if (outcome.Refused)
            ShowRefusal(outcome.ErrMsg);
    });
}

void DealsTab::btnCreateDealsListClick()
{
    ReportFailures([&] {
        // Rows() always holds at least the blank row, so an identifier of zero or below at the
        // front means an empty list.
        if (m_book.Rows().front().Id <= 0)
            return;
        // Built before TimersStopped, so on leaving the timers restart first and the cursor is
        // restored last.
        WaitCursor hourglass;
        TimersStopped stopped(m_context.Refresh);
        std::vector<std::pair<int, bool>> rows;
        // Every row of the page goes with its own flag; WriteOwn receives them all.
        for (const DealRow& row : m_book.Rows())
            rows.emplace_back(row.Id, row.Own);
        DealDocuments documents(m_context.Calls.Service(),
                                {m_context.Session.SectionId, m_context.Session.SessionId, &m_context.Data,
                                 m_context.DocumentsFolder, [] { return core::DateTime::Now(); },
                                 [](const std::filesystem::path& file) { platform::Documents().Open(file); }});
        const DealDocumentsOutcome outcome = documents.WriteOwn(rows);
        if (outcome.Refused)
            ShowRefusal(outcome.ErrMsg);
    });
}

void DealsTab::sgDealsDblClick(const QModelIndex& index)
{
    ReportFailures([&] {
        // A double-click on the number column opens nothing.
        if (!index.isValid() || index.column() == ColNumber)
            return;
        const int dealId = index.data(DealsModel::DealIdRole).toInt();
        if (dealId <= 0)
            return;
        TimersStopped stopped(m_context.Refresh);
        const service::TradingReply reply = m_context.Calls.Service().CallText(
            service::TradingOperation::GetGoodByDeal,
            DealRequest(m_context.Session.SectionId, m_context.Session.SessionId, dealId));
        if (!reply.Result) {
            ShowRefusal(reply.ErrMsg);
            return;
        }
        const core::DecodedResponse decoded = core::DecodeResponse(reply.Response);
        // The decoded records are joined into one record for the goods information window.
        m_context.Windows.ShowInfoGood(ReadDealInfo(decoded.Joined(), m_context.Data));
    });
}

}  // namespace ardvion::deals
