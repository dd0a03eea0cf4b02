/*
 * Builds the trading terminal's main window: a two-row session header, five tab pages and a status
 * line. The constructor creates the session monitor and then the demand book, deals desk, block
 * book and messages component on their tabs. Each of these registers its tab's refresh with the
 * monitor, and the window itself serves as the monitor's view for header texts, status and message
 * boxes. Start-up drives it through SetSessionForTrader, LoadReferenceData, GetSalerBuyer,
 * GetCurDeposit, StartRefreshTimer and Show. Closing asks the monitor first, then saves the layout
 * and calls the terminate callback.
 */
#include "ui/main_window.h"

#include "core/version.h"
#include "deals/deal_document.h"
#include "demands/sale_demands_tab.h"
#include "platform/grid_columns.h"
#include "platform/hint_time.h"
#include "platform/layout_memory.h"
#include "platform/message_boxes.h"
#include "platform/paths.h"
#include "platform/qt_text.h"
#include "session/deposits_grid.h"
#include "state/trader_role.h"
#include "ui/page_control.h"
#include "ui/qt_timers.h"
#include "ui/state_images.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace ardvion::ui {

namespace {

using session::MainTab;

// Passed to SetHintHidePause when the window is shown.
constexpr int ApplicationHintPause = 60000;
// The window's size at its first start, fitted into the screen's work area.
constexpr QSize DefaultSize(1180, 760);
// Names under which the layout memory keeps the grids and the sale list's choices.
const QString SaleSortChoice = QStringLiteral("SaleSortKey");
// Stored as 1 or 0, because the layout memory keeps integer choices.
const QString SaleNewChoice = QStringLiteral("SaleNewOnly");

// BuildTabs adds the pages in the order of Tabs, and Tab() uses a MainTab's number as the page
// index. Tabs must therefore list the pages in MainTab order.
struct TabDesign {
    const char* objectName;
    const char* caption;
};

// Captions as the exchange's traders know them, blanks included.
constexpr std::array<TabDesign, session::MainTabCount> Tabs = {{
    {"tsWarehouses", "    Склады     "},
    {"tsBlocks", "      Торги     "},
    {"tsDeals", "   Сделки    "},
    {"tsMessages", "Сообщения"},
    {"tsDeposits", "  Задаток  "},
}};

using platform::Text;

QLabel* Caption(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

// A bold, plain-text label with an object name. The design text is only a placeholder until the
// monitor writes the real value.
QLabel* Value(const char* objectName, const char* designText, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(designText), parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Uses the clock from the context when there is one; otherwise a SystemClock is created and owned
// through `own`. That is m_ownClock, a member, so the clock lives as long as the window.
session::MonitorClock& ClockOf(MainWindowContext& context, std::unique_ptr<session::MonitorClock>& own)
{
    if (context.Clock != nullptr)
        return *context.Clock;
    own = std::make_unique<SystemClock>();
    return *own;
}

// Same rule as ClockOf: a QtTimerFactory is created only when the context brings no factory, and
// m_ownTimers owns it.
session::TimerFactory& TimersOf(MainWindowContext& context, std::unique_ptr<session::TimerFactory>& own)
{
    if (context.Timers != nullptr)
        return *context.Timers;
    own = std::make_unique<QtTimerFactory>();
    return *own;
}

}  // namespace

// The steps here depend on their order. The tabs must exist before Tab() is used. The monitor must
// exist before the components that take *m_monitor or register refreshes with it. RestoreLayout
// needs every grid to have been created already, and FormCreate comes last.
TFMain::TFMain(MainWindowContext context, QWidget* parent)
    : QMainWindow(parent), m_session(context.Session), m_terminate(std::move(context.Terminate)),
      m_calls(context.Service, *this), m_loaders(m_calls, context.Session, context.Data),
      m_binding(m_calls, context.Session, m_terminate), m_deposits(m_calls, context.Session, context.Data)
{
    setObjectName("TFMain");
    setWindowTitle(QString::fromUtf8(platform::MessageCaption) + QStringLiteral(" : Версия - ") +
                   Text(m_session.ProgramVersion));
    // The default size, which RestoreLayout replaces when a saved layout exists.
    resize(DefaultSize);

    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&Файл"));
    fileMenu->setObjectName("mnuFile");
    QAction* fileExit = fileMenu->addAction(QStringLiteral("В&ыход"));
    fileExit->setObjectName("FileExit");
    connect(fileExit, &QAction::triggered, this, &TFMain::FileExitExecute);
    auto* refresh = new QAction(this);
    refresh->setObjectName("RefreshActiveTab");
    refresh->setShortcut(QKeySequence::Refresh);
    connect(refresh, &QAction::triggered, this, [this] { RefreshActiveTab(); });
    // The action is added to the window itself, so its shortcut works without a menu entry.
    addAction(refresh);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* header = new QFrame(central);
    header->setObjectName("pnlSession");
    header->setFrameShape(QFrame::StyledPanel);
    BuildHeader(header);
    layout->addWidget(header);
    m_pageControl = new PageControl(central);
    m_pageControl->setObjectName("pageControl");
    layout->addWidget(m_pageControl, 1);
    setCentralWidget(central);
    BuildTabs();

    statusBar()->addWidget(Caption("Состояние", this));
    m_lbCurrentState = new QLabel(QStringLiteral("___"), this);
    m_lbCurrentState->setObjectName("lbCurrentState");
    m_lbCurrentState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(m_lbCurrentState, 1);

    // The window is the monitor's view, so the monitor writes its texts through the Show… and Set…
    // methods below.
    session::MonitorView& view = *this;
    session::TimerFactory& timers = TimersOf(context, m_ownTimers);
    m_monitor = std::make_unique<session::SessionMonitor>(m_calls, context.Session, m_loaders, view,
                                                          ClockOf(context, m_ownClock), timers);
    m_demandBook = std::make_unique<demands::DemandBook>(m_calls, context.Session, context.Data, *m_monitor,
                                                         Tab(MainTab::Warehouses));
    m_demandBook->Tab().SetMarkPictures(StatePicture(StateImage::NewRow), StatePicture(StateImage::InEditing));
    m_demandBook->AddControls(m_sideControls, m_saleDemandButtons);
    m_monitor->SetTabRefresh(MainTab::Warehouses, m_demandBook->Refresh());
    m_dealsDesk = std::make_unique<deals::DealsDesk>(
        m_calls, context.Session, context.Data, *m_monitor,
        deals::DealDocumentsFolder(platform::DocumentsFolder(),
                                   platform::ExecutableBaseName(platform::ExecutablePath())),
        Tab(MainTab::Deals));
    m_monitor->SetTabRefresh(MainTab::Deals, m_dealsDesk->Refresh());
    // One picture per StateImage from 0 through OtherType3Offer, in enum order, so the position of
    // each picture in the list equals its image's number.
    std::vector<QPixmap> pictures;
    for (int picture = 0; picture <= static_cast<int>(StateImage::OtherType3Offer); ++picture)
        pictures.push_back(StatePicture(static_cast<StateImage>(picture)));
    m_blockBook = std::make_unique<blocks::BlockBook>(blocks::BlockBookContext{
        context.Service, *this, context.Session, context.Data, *m_monitor, timers,
        *m_demandBook, Tab(MainTab::Blocks), std::move(pictures),
        [this] { return ActiveTab() == MainTab::Blocks; },
        [this] { SetActiveTab(static_cast<int>(MainTab::Blocks)); }});
    m_blockBook->AddControls(m_purchaseListButtons);
    m_monitor->SetTabRefresh(MainTab::Blocks, m_blockBook->Refresh());
    // The deposits refresh ignores its flag and has no Clear step.
    m_monitor->SetTabRefresh(MainTab::Deposits, {.Reload = [this](bool) { RefreshDeposits(); }, .Clear = {}});
    // The deposits check runs on every monitor tick, so the Deposits tab appears and disappears as
    // the exchange reports deposits.
    m_monitor->AddTickWork([this] { GetCurDeposit(); });
    BuildMessages(context.Session);
    connect(m_pageControl, &QTabWidget::currentChanged, this, &TFMain::pageControlChange);
    // Without a layout file no layout memory exists, and RestoreLayout and RememberLayout then do
    // nothing.
    if (!context.LayoutFile.empty())
        m_layout = std::make_unique<platform::LayoutMemory>(context.LayoutFile);
    RestoreLayout();
    m_monitor->FormCreate();
}

void TFMain::RestoreLayout()
{
    if (!m_layout)
        return;
    m_layout->RestoreWindow(*this, DefaultSize);
    for (platform::GridColumns* grid : findChildren<platform::GridColumns*>())
        grid->SetUserWidths(m_layout->Columns(grid->GridName()));
    demands::SaleDemandsTab& sales = m_demandBook->Tab();
    // SelfOnly is always restored as false and is never saved. A missing choice gives 0, which
    // means not new-only and sort key 0.
    sales.RestoreChoices({.SelfOnly = false,
                          .NewOnly = m_layout->Choice(SaleNewChoice, 0) != 0,
                          .SortKey = m_layout->Choice(SaleSortChoice, 0)});
}

// Saves the window, the user's column widths for every GridColumns child, and the sale list's sort
// key and new-only flag, then writes the file once.
void TFMain::RememberLayout()
{
    if (!m_layout)
        return;
    m_layout->SaveWindow(*this);
    const demands::SaleDemandsTab& sales = m_demandBook->Tab();
    for (const platform::GridColumns* grid : findChildren<platform::GridColumns*>())
        m_layout->SaveColumns(grid->GridName(), grid->UserWidths());
    m_layout->SaveChoice(SaleSortChoice, sales.List().Options().SortKey);
    m_layout->SaveChoice(SaleNewChoice, sales.List().Options().NewOnly ? 1 : 0);
    m_layout->Write();
}

TFMain::~TFMain() = default;

void TFMain::BuildHeader(QWidget* header)
{
    m_lbSessionName = Value("lbSessionName", "", header);
    m_lbSalerBuyerState = Value("lbSalerBuyerState", "", header);
    // Stays hidden until GetSalerBuyer learns the trader's side.
    m_lbSalerBuyerState->hide();
    m_lbExchangeDate = Value("lbExchangeDate", "01.01.2000", header);
    m_lbExchangeTime = Value("lbExchangeTime", "00:00:00", header);
    m_lblSessionStart = Value("lblSessionStart", "", header);
    m_lblSessionStartRemainder1 = Caption("до начала", header);
    m_lblSessionStartRemainder1->setObjectName("lblSessionStartRemainder1");
    m_lblSessionStartRemainder = Value("lblSessionStartRemainder", "00:00:00", header);
    // The countdown to the session start stays hidden until the monitor calls
    // SetStartCountdownVisible.
    m_lblSessionStartRemainder1->hide();
    m_lblSessionStartRemainder->hide();
    m_lbSessionState = Value("lbSessionState", "___", header);
    m_lbSessionRemaind = Value("lbSessionRemaind", "00:00:00", header);

    auto* session = new QHBoxLayout;
    session->addWidget(Caption("Текущая сессия:", header));
    session->addWidget(m_lbSessionName);
    session->addSpacing(16);
    session->addWidget(m_lbSalerBuyerState);
    session->addStretch(1);
    session->addWidget(Caption("Сегодня ", header));
    session->addWidget(m_lbExchangeDate);
    session->addWidget(Caption(" Биржевое время ", header));
    session->addWidget(m_lbExchangeTime);

    auto* period = new QHBoxLayout;
    period->addWidget(Caption("Торговая сессия с", header));
    period->addWidget(m_lblSessionStart);
    period->addSpacing(12);
    period->addWidget(m_lblSessionStartRemainder1);
    period->addWidget(m_lblSessionStartRemainder);
    period->addStretch(1);
    period->addWidget(Caption("Состояние", header));
    period->addWidget(m_lbSessionState);
    period->addWidget(Caption(" до конца ", header));
    period->addWidget(m_lbSessionRemaind);

    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->addLayout(session);
    rows->addLayout(period);
}

void TFMain::BuildTabs()
{
    for (const TabDesign& design : Tabs) {
        auto* page = new QWidget(m_pageControl);
        page->setObjectName(design.objectName);
        m_pageControl->addTab(page, QString::fromUtf8(design.caption));
    }
    // The Deposits page is the only one whose content is built here; the other pages are filled by
    // their own components.
    QWidget* deposits = Tab(MainTab::Deposits);
    auto* layout = new QVBoxLayout(deposits);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sgDeposits = new session::DepositsGrid(deposits);
    m_sgDeposits->SetControlMark(StatePicture(StateImage::OtherCounterMark));
    layout->addWidget(m_sgDeposits);
    // Shown once the exchange reports deposits.
    m_pageControl->setTabVisible(static_cast<int>(MainTab::Deposits), false);
}

void TFMain::BuildMessages(const state::SessionValues& session)
{
    const int index = static_cast<int>(MainTab::Messages);
    QWidget* page = Tab(MainTab::Messages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The caption from Tabs is the messages component's base text for the tab.
    m_messages = new messages::TFMessage(page, Tabs[static_cast<std::size_t>(index)].caption, core::SoftwareID,
                                         m_calls, session, session.TraderRole);
    m_messages->SetTraderMark(StatePicture(StateImage::OwnCounterMark));
    // This lets the messages component rewrite the tab's caption and colour, for example to mark
    // new messages; no colour means the default one.
    m_messages->SetTabMarker([this, index](const std::string& caption, std::optional<QColor> colour) {
        m_pageControl->setTabText(index, Text(caption));
        m_pageControl->Tabs().SetTabColour(index, colour);
    });
    layout->addWidget(m_messages);
    m_monitor->SetTabRefresh(MainTab::Messages, m_messages->Refresh());
    // On every tick the trader list is reloaded and new messages are counted.
    m_monitor->AddTickWork([this] {
        m_messages->LoadTraders();
        m_messages->GetNewMsgCount();
    });
}

void TFMain::LoadMessageTraders()
{
    // A failure is shown on the status line instead of being raised, so Show goes on opening the
    // window.
    try {
        m_messages->LoadTraders();
    } catch (const std::exception& error) {
        ShowStatus(error.what());
    }
}

QWidget* TFMain::Tab(MainTab tab) const
{
    return m_pageControl->widget(static_cast<int>(tab));
}

// Programmatic tab changes are not the trader's: they ask no refresh.
void TFMain::SetActiveTab(int index)
{
    // currentChanged fires inside setCurrentIndex, so the flag has to be set around the call for
    // pageControlChange to see it.
    m_switchingTabs = true;
    m_pageControl->setCurrentIndex(index);
    m_switchingTabs = false;
}

void TFMain::pageControlChange()
{
    if (!m_switchingTabs)
        m_monitor->PageControlChange();
}

void TFMain::SetSessionForTrader()
{
    m_binding.SetSessionForTrader();
}

void TFMain::LoadReferenceData()
{
    m_loaders.LoadAll();
    // Called after all nine loaders, so the block book reads labels that are already loaded or
    // left as they were.
    m_blockBook->LabelsLoaded();
}

void TFMain::GetSalerBuyer()
{
    const auto side = m_binding.GetSalerBuyer();
    // With no side known, the label stays hidden and the side controls are left unchanged.
    if (!side)
        return;
    m_lbSalerBuyerState->setText(Text(std::string(session::SideLabel(*side))));
    m_lbSalerBuyerState->show();
    m_sideControls.Apply(*side);
    m_blockBook->SideKnown();
}

void TFMain::GetCurDeposit()
{
    const int deposits = static_cast<int>(MainTab::Deposits);
    const int active = m_pageControl->currentIndex();
    // An empty answer leaves the tab as it is; true shows the tab, and false hides it.
    const auto shown = m_deposits.HasDeposits();
    if (!shown)
        return;
    if (*shown) {
        m_pageControl->setTabVisible(deposits, true);
        return;
    }
    // The current tab is kept unless it is Deposits, which gives way to Warehouses. With Deals
    // active, for example, the target stays Deals.
    const int target = active == deposits ? static_cast<int>(MainTab::Warehouses) : active;
    // Hiding the current tab makes the tab widget change its current page by itself. The flag
    // keeps that change from asking the monitor for a refresh.
    m_switchingTabs = true;
    m_pageControl->setTabVisible(deposits, false);
    m_switchingTabs = false;
    if (m_pageControl->currentIndex() != target)
        SetActiveTab(target);
}

// F5: the refresh cycle now, with a full reload of the sale list.
void TFMain::RefreshActiveTab()
{
    // The full-reload flag is set before the cycle runs, so this run reloads the sale list
    // completely.
    m_monitor->SetUpdateNewInfo();
    m_monitor->ServerInfoTimerTimer();
}

void TFMain::RefreshDeposits()
{
    // With no rows returned, the grid keeps the rows it already shows.
    if (const auto rows = m_deposits.Reload())
        m_sgDeposits->Fill(*rows);
}

void TFMain::StartRefreshTimer()
{
    m_monitor->StartRefreshTimer();
}

void TFMain::SetCaption(const std::string& caption)
{
    setWindowTitle(Text(caption));
}

void TFMain::Show()
{
    // Opens on Warehouses through SetActiveTab, so showing the window asks for no refresh.
    SetActiveTab(static_cast<int>(MainTab::Warehouses));
    LoadMessageTraders();
    m_lbSessionName->setText(Text(m_session.SessionName));
    show();
    raise();
    activateWindow();
    platform::SetHintHidePause(ApplicationHintPause);
}

void TFMain::ShowStatus(const std::string& text)
{
    m_lbCurrentState->setText(Text(text));
}

void TFMain::ShowErrorBox(const std::string& text)
{
    platform::Messages().Error(this, Text(text));
}

void TFMain::FileExitExecute()
{
    close();
}

void TFMain::closeEvent(QCloseEvent* event)
{
    // The monitor may refuse the close, and the window then stays open with the layout unsaved.
    if (!m_monitor->FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    RememberLayout();
    // The terminate callback runs only after the close was accepted and the layout was saved.
    if (m_terminate)
        m_terminate();
}

void TFMain::ShowExchangeDate(const std::string& text)
{
    m_lbExchangeDate->setText(Text(text));
}

void TFMain::ShowExchangeTime(const std::string& text)
{
    m_lbExchangeTime->setText(Text(text));
}

void TFMain::ShowSessionStart(const std::string& text)
{
    m_lblSessionStart->setText(Text(text));
}

void TFMain::ShowStartCountdown(const std::string& text)
{
    m_lblSessionStartRemainder->setText(Text(text));
}

void TFMain::SetStartCountdownVisible(bool visible)
{
    m_lblSessionStartRemainder1->setVisible(visible);
    m_lblSessionStartRemainder->setVisible(visible);
}

void TFMain::ShowPeriod(const std::string& text)
{
    m_lbSessionState->setText(Text(text));
}

void TFMain::SetPeriodHint(const std::string& hint)
{
    m_lbSessionState->setToolTip(Text(hint));
}

void TFMain::ShowTimeLeft(const std::string& text)
{
    m_lbSessionRemaind->setText(Text(text));
}

void TFMain::SetPurchaseListButtonsEnabled(bool enabled)
{
    m_purchaseListButtons.SetEnabled(enabled);
}

void TFMain::SetSaleDemandButtonsVisible(bool visible)
{
    m_saleDemandButtons.SetVisible(visible);
}

MainTab TFMain::ActiveTab() const
{
    // The page index is cast straight to MainTab, which depends on the tab order that BuildTabs
    // sets up.
    return static_cast<MainTab>(m_pageControl->currentIndex());
}

void TFMain::ReportError(const std::string& text)
{
    platform::Messages().Error(this, Text(text));
}

void TFMain::Warn(const std::string& text)
{
    platform::Messages().Warn(this, Text(text));
}

bool TFMain::Confirm(const std::string& text)
{
    return platform::Messages().Confirm(this, Text(text));
}

void TFMain::CloseWindow()
{
    close();
}

}  // namespace ardvion::ui
