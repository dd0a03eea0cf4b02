/*
 * Shows the updater's progress in a small Qt dialog while the installation runs on a worker
 * thread. The worker posts its log lines and download reports to the GUI thread as queued calls to
 * ShowStep and ShowDownloaded. Meanwhile InstallShowingProgress runs a local event loop until the
 * worker posts its quit. It then joins the worker and hands back the result or the worker's
 * exception.
 */
#include "renewer/progress_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <thread>

namespace ardvion::renewer {

namespace {

constexpr int StepWidth = 420;
constexpr int PercentScale = 100;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Megabytes(std::uint64_t bytes)
{
    // Binary megabytes with one decimal in Russian number format, so 1572864 bytes reads 1,5 in
    // either language.
    return QLocale(QLocale::Russian).toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

UpdateProgressWindow::UpdateProgressWindow(const Arguments& arguments, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_say(arguments.Russian),
      m_step(new QLabel),
      m_bar(new QProgressBar),
      m_amount(new QLabel)
{
    setObjectName("fmRenewer");
    setWindowTitle(Text(m_say("Обновление программы", "Updating the program")));
    auto* versions = new QLabel(Text(m_say("Установка версии ", "Installing version ") + arguments.ActVersion +
                                     m_say(" вместо ", " in place of ") + arguments.CurVersion));
    QFont bold = versions->font();
    bold.setBold(true);
    versions->setFont(bold);
    m_step->setObjectName("step");
    m_step->setMinimumWidth(StepWidth);
    m_bar->setObjectName("progress");
    // A range of 0 to 0 makes the bar a busy indicator until a download's size is known.
    m_bar->setRange(0, 0);
    m_amount->setObjectName("amount");
    // The layout reparents each label and the bar to the window, which then owns and deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(versions);
    layout->addWidget(m_step);
    layout->addWidget(m_bar);
    layout->addWidget(m_amount);
    ShowStep(Text(m_say("Подготовка…", "Preparing…")));
}

void UpdateProgressWindow::ShowStep(const QString& text)
{
    // A step names a folder or an address, which may be long: cut in the
    // middle, shown whole in the hint.
    m_step->setText(QFontMetrics(m_step->font()).elidedText(text, Qt::ElideMiddle, StepWidth));
    m_step->setToolTip(text);
    m_bar->setRange(0, 0);
    m_amount->clear();
}

void UpdateProgressWindow::ShowDownloaded(std::uint64_t received, std::uint64_t total)
{
    // A size not yet known keeps the busy bar rather than dividing by zero.
    if (total == 0)
        return;
    m_amount->setText(Megabytes(received) + m_say(" из ", " of ").c_str() + Megabytes(total) +
                      m_say(" МБ", " MB").c_str());
    m_bar->setRange(0, PercentScale);
    // Clamped to the total, so 50 of 200 MB shows 25 and an overshoot shows at most 100.
    m_bar->setValue(static_cast<int>(std::min(received, total) * PercentScale / total));
}

std::filesystem::path InstallShowingProgress(const Arguments& arguments,
                                             const std::function<void(const std::string&)>& log,
                                             UpdateProgressWindow& window)
{
    window.show();
    QEventLoop loop;
    // Each queued call carries a copy of this guard and checks it when it runs, so a window
    // destroyed meanwhile is skipped.
    QPointer<UpdateProgressWindow> shown(&window);
    std::filesystem::path program;
    std::exception_ptr failure;
    // The worker reaches the window only through queued calls, in the order made.
    std::thread worker([&] {
        try {
            program = InstallUpdate(
                arguments,
                [&](const std::string& line) {
                    log(line);
                    QMetaObject::invokeMethod(
                        &window,
                        [shown, text = Text(line)] {
                            if (shown)
                                shown->ShowStep(text);
                        },
                        Qt::QueuedConnection);
                },
                RenameFolder,
                [&](std::uint64_t received, std::uint64_t total) {
                    QMetaObject::invokeMethod(
                        &window,
                        [shown, received, total] {
                            if (shown)
                                shown->ShowDownloaded(received, total);
                        },
                        Qt::QueuedConnection);
                });
        } catch (...) {
            // Carried over to be rethrown on the calling thread once the worker is joined.
            failure = std::current_exception();
        }
        // Posted after every progress call, so the loop ends only once the installation is over.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Joining orders the worker's writes to program and failure before the reads below.
    worker.join();
    QCoreApplication::processEvents();  // the last steps reach the window
    if (failure)
        std::rethrow_exception(failure);
    return program;
}

} // namespace ardvion::renewer
