/*
 * Builds and drives the sale demand page: a top bar of paging and list options, a filter bar whose
 * line edits sit under the grid's columns, the grid over its model, a column of action buttons,
 * and a splitter with the purchase area below. SaleDemandList holds the rows, selection, options
 * and filter cells. Every trader handler runs through ReportFailures, which passes Synchronise to
 * platform::ReportFailures. Successful handlers call Synchronise themselves, which copies the
 * list's rows, selected row, sort key and counters into the widgets. m_synchronising keeps the
 * grid's own selection change during that copy from being written back into the list.
 * PlaceFilterRow re-places the filter row and its buttons whenever column widths, the horizontal
 * scroll or the bar's size change.
 */
#include "demands/sale_demands_tab.h"

#include "demands/sale_demands_grid.h"
#include "demands/sale_demands_model.h"
#include "demands/sale_grid_layout.h"
#include "platform/colors.h"
#include "platform/disabled_while.h"
#include "platform/grid_columns.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace ardvion::demands {

using platform::DisabledWhile;

namespace {

// The row's palette paints Window in FilterLines and Base in FilterBackground, so the frameless
// cells show the background and the gaps between them show as lines.
constexpr std::uint32_t FilterBackground = 0xD7D7D7;
constexpr std::uint32_t FilterLines = 0xA0A0A0;
constexpr int FilterHeight = 24;
// The button panel fills the room kept beside the grid, less the layout spacing before it and the
// 10-pixel right margin set on gridAndButtons in the constructor.
constexpr int ButtonsWidth = SaleButtonsAreaWidth - SaleButtonsGap - 10;

// The popup items that copy one attribute of the selected demand into the filter.
struct CopyItem {
    const char* objectName;
    const char* caption;
    // Stored as the action's data and passed to pMenuSaleClick, which finds the item again by it,
    // so each tag must be distinct.
    int tag;
    // Index into the selected row's Cells that supplies the text copied into the filter cell.
    int gridColumn;
    FilterCell cell;
};

// This order sets both the popup's order and the order of m_copyItems.
constexpr std::array<CopyItem, 5> CopyItems = {{
    {"subMenuName", "Наименование", 1, column::NameGood, FilterCell::Name},
    {"subMenuGOST", "Стандарт", 2, column::Standart, FilterCell::Standart},
    {"subMenuSize", "Типоразмер", 3, column::SizeGood, FilterCell::Size},
    {"subMenuMArka", "Марка", 4, column::Marka, FilterCell::Marka},
    {"subMenuEdIzm", "Единица измерения", 5, column::EdIzm, FilterCell::Unit},
}};

// Both helpers create a widget owned by parent and give it an object name; captions are UTF-8
// literals, hence fromUtf8.
QPushButton* Button(const char* objectName, const char* caption, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(objectName);
    return button;
}

QLabel* Label(const char* objectName, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(objectName);
    return label;
}

using platform::Text;

}  // namespace

SaleFilterRow::SaleFilterRow(QWidget* parent) : QWidget(parent)
{
    setObjectName("sgSaleFilter");
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, platform::FromTColor(FilterLines));
    colours.setColor(QPalette::Base, platform::FromTColor(FilterBackground));
    setPalette(colours);
    // One edit per FilterCell, stored at the enum's index so Cell() maps straight to it; Return in
    // any cell raises the row's single EnterPressed.
    for (int i = 0; i < FilterCellCount; ++i) {
        auto* cell = new QLineEdit(this);
        cell->setObjectName(QStringLiteral("sgSaleFilterCell%1").arg(i));
        cell->setFrame(false);
        connect(cell, &QLineEdit::returnPressed, this, &SaleFilterRow::EnterPressed);
        m_cells[static_cast<std::size_t>(i)] = cell;
    }
}

void SaleFilterRow::SetCellText(FilterCell cell, const QString& text)
{
    QLineEdit* edit = Cell(cell);
    edit->setText(text);
    edit->setCursorPosition(0);
}

void SaleFilterRow::SetCellWidths(const std::array<int, FilterCellCount>& widths)
{
    // Cells lie side by side from x = 0. Each is one pixel narrower than its column and two
    // shorter than the row, leaving 1-pixel lines of the Window colour. For widths {60, 80} the
    // first cell is at 0 and 59 wide, the second at 60 and 79 wide. max keeps a zero-width column
    // from giving a negative width.
    int left = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        m_cells[i]->setGeometry(left, 1, std::max(widths[i] - 1, 0), height() - 2);
        left += widths[i];
    }
}

SaleDemandsTab::SaleDemandsTab(SaleDemandsContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_list(context.Calls, context.Session, context.Data),
      m_actions(context.Calls, context.Session, context.Data, context.Refresh, context.Windows),
      m_model(new SaleDemandsModel(context.Data, this))
{
    setObjectName("tabSaleDemands");

    auto* saleArea = new QWidget(this);
    saleArea->setObjectName("spTop");
    // The grid takes the model by reference; the model is a child of the tab, so both live as long
    // as the tab.
    m_sgSaleDemands = new SaleDemandsGrid(*m_model, saleArea);
    auto* gridAndButtons = new QHBoxLayout;
    gridAndButtons->setContentsMargins(0, 0, 10, 0);
    gridAndButtons->setSpacing(SaleButtonsGap);
    gridAndButtons->addWidget(m_sgSaleDemands, 1);
    gridAndButtons->addWidget(BuildButtons());
    auto* rows = new QVBoxLayout(saleArea);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    rows->addWidget(BuildTop());
    rows->addWidget(BuildFilter());
    // Only the grid row takes the stretch; the top bar and filter bar keep their own heights.
    rows->addLayout(gridAndButtons, 1);

    m_purchaseArea = new QWidget(this);
    m_purchaseArea->setObjectName("pnlPurchase");
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("spSale");
    split->addWidget(saleArea);
    split->addWidget(m_purchaseArea);
    // The sale area gets three parts of the splitter's spare height to the purchase area's two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 0, 4);
    page->addWidget(split);

    // The popup must exist before the context-menu lambda below can use m_pMenuSale.
    BuildMenu();
    connect(m_sgSaleDemands->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sgSaleDemandsMouseUp(column); });
    // The list counts rows from 1 and the view from 0, hence the +1; an invalid current index, as
    // when the selection is cleared, is ignored.
    connect(m_sgSaleDemands->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    sgSaleDemandsSelectCell(current.row() + 1);
            });
    connect(m_sgSaleDemands, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { sgSaleDemandsDblClick(index); });
    connect(m_sgSaleDemands, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_pMenuSale->popup(m_sgSaleDemands->viewport()->mapToGlobal(at)); });
    // GridColumns gets a function that turns an available width into default widths through
    // LayOutSaleGrid, plus the padding and header arrow room used for this grid's cells.
    m_columns = new platform::GridColumns(
        *m_sgSaleDemands,
        [this](int width) {
            const auto columns = LayOutSaleGrid(width, 0, 0).Columns;
            return std::vector<int>(columns.begin(), columns.end());
        },
        {.WholeColumns = {column::Number, column::LotValue, column::EdIzm, column::Price, column::Warehouse,
                          column::VatPercent, column::VatSum, column::Cost, column::Valuta},
         .WholeCell = {},
         .CellPadding = 2 * SaleDemandsGrid::TextMargin + SaleDemandsGrid::NumberMargin,
         .HeaderExtra = SaleDemandsHeader::ArrowRoom(),
         .CellText = {}});
    // A column resize or a sideways scroll moves the columns, so the filter cells and buttons are
    // placed again to stay under them.
    m_columns->OnWidthsChanged = [this] { PlaceFilterRow(); };
    connect(m_sgSaleDemands->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFilterRow(); });
    // The grid is watched for Enter and Delete; the filter bar (the row's parent from BuildFilter)
    // is watched for resizes.
    m_sgSaleDemands->installEventFilter(this);
    m_sgSaleFilter->parentWidget()->installEventFilter(this);
    // No filter cell takes the caret before the trader clicks into one.
    setFocusProxy(m_sgSaleDemands);
    // m_columns is already set here, so this first Synchronise also runs Refit.
    Synchronise();
}

// The grid and its model go after the list: nothing they signal may reach it.
SaleDemandsTab::~SaleDemandsTab()
{
    // QWidget's destructor deletes the child widgets only after m_list and m_actions are gone.
    // Cutting these connections first stops a selection or header signal raised during that
    // teardown from reaching the lambdas that use them.
    m_sgSaleDemands->selectionModel()->disconnect(this);
    m_sgSaleDemands->horizontalHeader()->disconnect(this);
    m_sgSaleDemands->disconnect(this);
}

QWidget* SaleDemandsTab::BuildTop()
{
    auto* top = new QWidget(this);
    top->setObjectName("panSaleTop");
    auto* caption = Label("lbSale", "Продажа", top);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    m_btnSaleLeft = Button("btnSaleLeft", "<", top);
    m_btnSaleRight = Button("btnSaleRight", ">", top);
    // Both arrows get the same fixed width so they don't stretch with the row.
    for (QPushButton* button : {m_btnSaleLeft, m_btnSaleRight})
        button->setFixedWidth(28);
    m_rbSaleAll = new QRadioButton(QStringLiteral("Все"), top);
    m_rbSaleAll->setObjectName("rbSaleAll");
    // "Все" starts checked, matching a list that is not limited to the trader's own demands.
    m_rbSaleAll->setChecked(true);
    m_rbSaleSelf = new QRadioButton(QStringLiteral("Свои"), top);
    m_rbSaleSelf->setObjectName("rbSaleSelf");
    m_cbSaleNew = new QCheckBox(QStringLiteral("Новые"), top);
    m_cbSaleNew->setObjectName("cbSaleNew");
    m_lbCurSaleNumber = Label("lbCurSaleNumber", "1", top);
    m_lbCurSaleNumber->setFont(bold);
    auto* countCaption = Label("lbSaleCountCaption", "Всего", top);
    m_lbSaleCount = Label("lbSaleCount", "0", top);
    // The count caption and value stay hidden, but Synchronise still keeps the value's text
    // current.
    countCaption->hide();
    m_lbSaleCount->hide();

    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption);
    row->addSpacing(16);
    row->addWidget(m_btnSaleLeft);
    row->addWidget(m_btnSaleRight);
    row->addSpacing(16);
    row->addWidget(m_rbSaleAll);
    row->addWidget(m_rbSaleSelf);
    row->addSpacing(16);
    row->addWidget(m_cbSaleNew);
    row->addSpacing(16);
    row->addWidget(Label("lbCurSaleNumberCaption", "Текущий номер", top));
    row->addWidget(m_lbCurSaleNumber);
    row->addWidget(countCaption);
    row->addWidget(m_lbSaleCount);
    row->addStretch(1);

    connect(m_btnSaleLeft, &QPushButton::clicked, this, [this] { btnSaleLeftClick(); });
    connect(m_btnSaleRight, &QPushButton::clicked, this, [this] { btnSaleRightClick(); });
    // These connect to clicked, not toggled, so only the trader's clicks reach the list;
    // setChecked from code, as in RestoreChoices, sends nothing.
    connect(m_rbSaleAll, &QRadioButton::clicked, this, [this] { rbSaleClick(false); });
    connect(m_rbSaleSelf, &QRadioButton::clicked, this, [this] { rbSaleClick(true); });
    connect(m_cbSaleNew, &QCheckBox::clicked, this, [this](bool checked) { cbSaleNewClick(checked); });
    return top;
}

QWidget* SaleDemandsTab::BuildFilter()
{
    auto* bar = new QWidget(this);
    bar->setObjectName("panSaleFilter");
    // Four more pixels than the controls, which PlaceFilterRow puts at y = 2, leaving 2 pixels
    // above and below.
    bar->setFixedHeight(FilterHeight + 4);
    Label("lbSaleFilterCaption", "Фильтр", bar)
        ->setGeometry(2, 2, SaleNumberColumnWidth + SaleMarksColumnWidth - 4, FilterHeight);
    m_sgSaleFilter = new SaleFilterRow(bar);
    m_btnSaleFilter = Button("btnSaleFilter", "Применить", bar);
    m_btnSaleFilterClear = Button("btnSaleFilterClear", "Очистить", bar);
    m_btnFilters = Button("btnFilters", "Добавить", bar);
    // "Добавить" stays off until an applied filter reports that its cells can be added to the
    // purchase list.
    m_btnFilters->setEnabled(false);
    for (int i = 0; i < FilterCellCount; ++i) {
        const auto cell = static_cast<FilterCell>(i);
        // Each keystroke stores the cell's text in the list as a UTF-8 std::string; nothing calls
        // Synchronise here, so the grid keeps its rows until the filter is applied.
        connect(m_sgSaleFilter->Cell(cell), &QLineEdit::textChanged, this,
                [this, cell](const QString& text) { m_list.SetFilterCell(cell, text.toStdString()); });
    }
    connect(m_sgSaleFilter, &SaleFilterRow::EnterPressed, this, [this] { sgSaleFilterKeyDown(); });
    connect(m_btnSaleFilter, &QPushButton::clicked, this, [this] { btnSaleFilterClick(); });
    connect(m_btnSaleFilterClear, &QPushButton::clicked, this, [this] { btnSaleFilterClearClick(); });
    connect(m_btnFilters, &QPushButton::clicked, this, [this] { btnFiltersClick(); });
    return bar;
}

QWidget* SaleDemandsTab::BuildButtons()
{
    auto* panel = new QWidget(this);
    panel->setObjectName("panSaleButtons");
    // Fixed width so that the grid, with stretch 1, takes all remaining width.
    panel->setFixedWidth(ButtonsWidth);
    m_btnSaleRefresh = Button("btnSaleRefresh", "Обновить", panel);
    m_btnDelDemandSale = Button("btnDelDemandSale", "Снять заявку", panel);
    m_btnAddSaleDemand = Button("btnAddSaleDemand", "Заявка на продажу", panel);
    m_btnEditSaleDemand = Button("btnEditSaleDemand", "Скорректировать", panel);
    m_btnAboutSaleDemand = Button("btnAboutSaleDemand", "О заявке", panel);
    // Shown once the session's period allows the seller to change his demands.
    for (QWidget* button : SaleDemandButtons())
        button->hide();

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    // The four working buttons stack at the top and "О заявке" is pushed to the bottom by the
    // stretch.
    for (QPushButton* button :
         {m_btnSaleRefresh, m_btnDelDemandSale, m_btnAddSaleDemand, m_btnEditSaleDemand})
        column->addWidget(button);
    column->addStretch(1);
    column->addWidget(m_btnAboutSaleDemand);

    connect(m_btnSaleRefresh, &QPushButton::clicked, this, [this] { btnSaleRefreshClick(); });
    connect(m_btnDelDemandSale, &QPushButton::clicked, this, [this] { btnDelDemandSaleClick(); });
    connect(m_btnAddSaleDemand, &QPushButton::clicked, this, [this] { btnAddSaleDemandClick(); });
    connect(m_btnEditSaleDemand, &QPushButton::clicked, this, [this] { btnEditSaleDemandClick(); });
    connect(m_btnAboutSaleDemand, &QPushButton::clicked, this, [this] { btnAboutSaleDemandClick(); });
    return panel;
}

void SaleDemandsTab::BuildMenu()
{
    m_pMenuSale = new QMenu(this);
    m_pMenuSale->setObjectName("pMenuSale");
    for (const CopyItem& item : CopyItems) {
        QAction* action = m_pMenuSale->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(item.objectName);
        // Triggering a checkable action both copies its attribute at once and flips its check; the
        // checks mark what "ВСЕ ОТМЕЧЕННЫЕ" copies later.
        action->setCheckable(true);
        action->setData(item.tag);
        // The tag is captured by value, as the loop variable item does not outlive the loop.
        connect(action, &QAction::triggered, this, [this, tag = item.tag] { pMenuSaleClick(tag); });
        m_copyItems.push_back(action);
    }
    m_pMenuSale->addSeparator();
    QAction* all = m_pMenuSale->addAction(QStringLiteral("ВСЕ ОТМЕЧЕННЫЕ"));
    all->setObjectName("subMenuAll");
    connect(all, &QAction::triggered, this, [this] { subMenuAllClick(); });
}

QWidget* SaleDemandsTab::SelfOption() const
{
    return m_rbSaleSelf;
}

QWidget* SaleDemandsTab::PurchaseArea() const
{
    return m_purchaseArea;
}

QPushButton* SaleDemandsTab::AddButton() const
{
    return m_btnFilters;
}

std::vector<QWidget*> SaleDemandsTab::SaleDemandButtons() const
{
    return {m_btnDelDemandSale, m_btnEditSaleDemand, m_btnAddSaleDemand};
}

void SaleDemandsTab::SetMarkPictures(const QPixmap& newRow, const QPixmap& inEditing)
{
    m_sgSaleDemands->Delegate().SetMarkPictures(newRow, inEditing);
    // The delegate paints the marks, so the viewport must repaint to show the new pictures.
    m_sgSaleDemands->viewport()->update();
}

void SaleDemandsTab::ReportFailures(const std::function<void()>& handler)
{
    // Synchronise is handed over as the step platform::ReportFailures runs around the error
    // report.
    platform::ReportFailures(this, handler, [this] { Synchronise(); });
}

void SaleDemandsTab::Synchronise()
{
    // selectRow below changes the current row, which would call sgSaleDemandsSelectCell and write
    // the selection back into the list while the list is being shown.
    m_synchronising = true;
    // Selecting the row would scroll the grid back to its first column at
    // every refresh; the trader's sideways scroll stays.
    const int across = m_sgSaleDemands->horizontalScrollBar()->value();
    m_model->SetRows(m_list.Rows());
    // The list's selected row is counted from 1, the view's from 0.
    m_sgSaleDemands->selectRow(m_list.SelectedRow() - 1);
    m_sgSaleDemands->horizontalScrollBar()->setValue(across);
    m_synchronising = false;
    if (m_columns)
        m_columns->Refit();
    m_sgSaleDemands->Header().SetSortKey(m_list.Options().SortKey);
    m_lbCurSaleNumber->setText(Text(m_list.CurSaleNumberText()));
    m_lbSaleCount->setText(Text(m_list.SaleCountText()));
    // Withdraw and edit are offered only for the trader's own demand; a hidden button is still
    // enabled or disabled here.
    const bool own = m_list.Selected().IsOwn();
    m_btnDelDemandSale->setEnabled(own);
    m_btnEditSaleDemand->setEnabled(own);
}

void SaleDemandsTab::GetSaleDemands(bool update)
{
    // On a failure the grid still shows whatever the list now holds, and the error goes on to the
    // caller, as the header says.
    try {
        m_list.GetSaleDemands(update);
    } catch (...) {
        Synchronise();
        throw;
    }
    Synchronise();
}

void SaleDemandsTab::ClearDemandGrids()
{
    m_list.ClearDemandGrid();
    Synchronise();
}

void SaleDemandsTab::ShowDemandInfo(int demandId)
{
    ReportFailures([&] { m_actions.ShowDemandInfo(demandId); });
}

void SaleDemandsTab::ShowWarehouseGoods(const SaleFilter& cells)
{
    // setText raises textChanged, so each new text reaches the list before the apply; the price
    // cell keeps what it had.
    for (int i = 0; i < FilterCellCount; ++i)
        if (static_cast<FilterCell>(i) != FilterCell::Price)
            m_sgSaleFilter->Cell(static_cast<FilterCell>(i))
                ->setText(Text(cells[static_cast<std::size_t>(i)]));
    btnSaleFilterClick();
}

bool SaleDemandsTab::eventFilter(QObject* watched, QEvent* event)
{
    // The bar's width decides where its buttons stop.
    if (watched == m_sgSaleFilter->parentWidget() && event->type() == QEvent::Resize)
        PlaceFilterRow();
    if (watched != m_sgSaleDemands || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier other than the keypad one leaves the key to the grid; keypad Enter carries
    // KeypadModifier and still counts.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnAboutSaleDemandClick();
        return true;
    case Qt::Key_Delete:
        // Delete is consumed even when withdrawing is not offered, so the grid never sees it.
        if (m_btnDelDemandSale->isEnabled() && m_btnDelDemandSale->isVisibleTo(this))
            btnDelDemandSaleClick();
        return true;
    default:
        return false;
    }
}

void SaleDemandsTab::PlaceFilterRow()
{
    // The layout is rebuilt from the widths the columns have now, not from defaults, so
    // PlaceSaleFilter places cells and buttons under the columns as they stand.
    SaleGridLayout layout;
    for (int i = 0; i < SaleColumnCount; ++i)
        layout.Columns[static_cast<std::size_t>(i)] = m_sgSaleDemands->columnWidth(i);
    PlaceSaleFilter(layout, m_btnSaleFilter->sizeHint().width(), m_btnSaleFilterClear->sizeHint().width());
    // The filter bar and the grid share their parent's left edge, and it
    // follows the grid when that scrolls sideways.
    const int gridLeft = m_sgSaleDemands->geometry().left() + m_sgSaleDemands->viewport()->geometry().left() -
                         m_sgSaleDemands->horizontalScrollBar()->value();
    // The buttons stay on the bar: when the columns run past its right edge,
    // the buttons stop at it and the filter row ends under them.
    const int buttonsRight = gridLeft + layout.AddLeft + m_btnFilters->sizeHint().width();
    // Example: bar 800 wide and buttons ending at 850 give shift 50; the filter row loses 50 and
    // each button moves 50 left. Buttons inside the bar give shift 0, and the upper bound keeps
    // the row's width from going below zero.
    const int shift =
        std::clamp(buttonsRight - m_sgSaleFilter->parentWidget()->width(), 0, layout.FilterWidth);
    m_sgSaleFilter->setGeometry(gridLeft + layout.FilterLeft, 2, layout.FilterWidth - shift, FilterHeight);
    m_sgSaleFilter->SetCellWidths(layout.FilterCells);
    const auto place = [&](QPushButton* button, int left) {
        button->setGeometry(gridLeft + left - shift, 2, button->sizeHint().width(), FilterHeight);
    };
    place(m_btnSaleFilter, layout.ApplyLeft);
    place(m_btnSaleFilterClear, layout.ClearLeft);
    place(m_btnFilters, layout.AddLeft);
}

void SaleDemandsTab::btnSaleRefreshClick()
{
    ReportFailures([&] {
        // The button stays disabled while the session state and the list reload, so a second click
        // can't start another refresh.
        DisabledWhile busy(m_btnSaleRefresh);
        m_context.Refresh.RefreshSessionState();
        // Its failure, after its own Synchronise, passes on to ReportFailures here.
        GetSaleDemands(true);
    });
}

void SaleDemandsTab::btnSaleLeftClick()
{
    ReportFailures([&] {
        DisabledWhile busy(m_btnSaleLeft);
        // The grid is redrawn only when the list reports that the page moved.
        if (m_list.PageLeft())
            Synchronise();
    });
}

void SaleDemandsTab::btnSaleRightClick()
{
    ReportFailures([&] {
        DisabledWhile busy(m_btnSaleRight);
        if (m_list.PageRight())
            Synchronise();
    });
}

void SaleDemandsTab::RestoreChoices(const SaleListOptions& options)
{
    m_list.RestoreOptions(options);
    // setChecked sends no clicked, so restoring does not call cbSaleNewClick; the sort key reaches
    // the header through Synchronise.
    m_cbSaleNew->setChecked(m_list.Options().NewOnly);
    Synchronise();
}

void SaleDemandsTab::rbSaleClick(bool selfOnly)
{
    ReportFailures([&] {
        m_list.SetSelfOnly(selfOnly);
        Synchronise();
    });
}

void SaleDemandsTab::cbSaleNewClick(bool checked)
{
    ReportFailures([&] {
        m_list.SetNewOnly(checked);
        Synchronise();
    });
}

void SaleDemandsTab::sgSaleDemandsMouseUp(int column)
{
    ReportFailures([&] {
        if (m_list.SortByColumn(column))
            Synchronise();
    });
}

void SaleDemandsTab::sgSaleDemandsSelectCell(int row)
{
    // Selection changes made by Synchronise itself are already in the list.
    if (m_synchronising)
        return;
    // Only the selection and the two own-demand buttons change; the rows are not redrawn.
    m_list.SelectRow(row);
    const bool own = m_list.Selected().IsOwn();
    m_btnDelDemandSale->setEnabled(own);
    m_btnEditSaleDemand->setEnabled(own);
}

void SaleDemandsTab::sgSaleDemandsDblClick(const QModelIndex& index)
{
    // A double click on the first column does not open the demand.
    if (index.isValid() && index.column() > 0)
        btnAboutSaleDemandClick();
}

void SaleDemandsTab::btnSaleFilterClick()
{
    ReportFailures([&] {
        DisabledWhile busy(m_btnSaleFilter);
        // Synchronise runs before "Добавить" is enabled or disabled by the apply's answer.
        const bool addable = m_list.ApplyFilter(ApplyTrigger::Button);
        Synchronise();
        m_btnFilters->setEnabled(addable);
    });
}

void SaleDemandsTab::sgSaleFilterKeyDown()
{
    ReportFailures([&] {
        // Same as "Применить", but tells the list it came from Enter and disables no button
        // meanwhile.
        const bool addable = m_list.ApplyFilter(ApplyTrigger::Enter);
        Synchronise();
        m_btnFilters->setEnabled(addable);
    });
}

void SaleDemandsTab::btnSaleFilterClearClick()
{
    ReportFailures([&] {
        DisabledWhile busy(m_btnSaleFilterClear);
        for (int i = 0; i < FilterCellCount; ++i)
            m_sgSaleFilter->Cell(static_cast<FilterCell>(i))->clear();
        m_list.ClearFilter();
        Synchronise();
        m_btnFilters->setEnabled(false);
    });
}

void SaleDemandsTab::btnFiltersClick()
{
    ReportFailures([&] {
        // Nothing happens until the purchase list has given its callback and a row is selected,
        // the first row being 1.
        if (!m_addToPurchaseList || m_list.SelectedRow() < 1)
            return;
        // The currency is the text of the selected demand's Valuta column.
        const std::string currency(m_list.Selected().Cells[column::Valuta]);
        // "Добавить" goes off only when the purchase list says it added the cells; otherwise the
        // trader can try again.
        if (m_addToPurchaseList(m_list.Filter(), currency))
            m_btnFilters->setEnabled(false);
    });
}

void SaleDemandsTab::pMenuSaleClick(int tag)
{
    // A linear search by tag; a tag matching no item copies nothing.
    for (const CopyItem& item : CopyItems)
        if (item.tag == tag)
            m_sgSaleFilter->SetCellText(item.cell,
                                        Text(m_list.Selected().Cells[static_cast<std::size_t>(item.gridColumn)]));
}

void SaleDemandsTab::subMenuAllClick()
{
    // Copies run in CopyItems order, each taking the selected demand's current text.
    for (QAction* action : m_copyItems)
        if (action->isChecked())
            pMenuSaleClick(action->data().toInt());
}

// Also reached by Enter and double click; the demand is the list's selected one, not the clicked
// cell's row.
void SaleDemandsTab::btnAboutSaleDemandClick()
{
    ReportFailures([&] { m_actions.AboutDemand(m_list.Selected().IdDemand); });
}

void SaleDemandsTab::btnDelDemandSaleClick()
{
    ReportFailures([&] { m_actions.WithdrawDemand(m_list.Selected().IdDemand); });
}

void SaleDemandsTab::btnAddSaleDemandClick()
{
    ReportFailures([&] { m_actions.AddSaleDemand(); });
}

void SaleDemandsTab::btnEditSaleDemandClick()
{
    ReportFailures([&] { m_actions.EditSaleDemand(m_list.Selected().IdDemand); });
}

}  // namespace ardvion::demands
