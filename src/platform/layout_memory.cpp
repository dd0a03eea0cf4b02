/*
 * Keeps window geometry, grid column widths and named integer choices in an INI file through
 * QSettings, each kind under its own group of keys. Saves only change the settings held in memory
 * until Write syncs them to the file and reports whether that worked. Reads fall back to defaults
 * when a key is missing or unreadable.
 */
#include "platform/layout_memory.h"

#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QWidget>

namespace ardvion::platform {

namespace {

const QString WindowGeometry = QStringLiteral("Window/Geometry");
const QString WindowMaximised = QStringLiteral("Window/Maximised");

QString ColumnsKey(const QString& grid)
{
    return QStringLiteral("Columns/") + grid;
}

QString ChoiceKey(const QString& name)
{
    return QStringLiteral("Choices/") + name;
}

}  // namespace

LayoutMemory::LayoutMemory(const std::filesystem::path& file)
    : m_settings(std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat))
{
    // A damaged file is left behind whole: the next Write replaces it.
    if (m_settings->status() != QSettings::NoError)
        m_settings->clear();
}

LayoutMemory::~LayoutMemory() = default;

void LayoutMemory::SaveWindow(const QWidget& window)
{
    m_settings->setValue(WindowGeometry, window.saveGeometry());
    m_settings->setValue(WindowMaximised, window.isMaximized());
}

void LayoutMemory::RestoreWindow(QWidget& window, QSize defaultSize) const
{
    const QByteArray geometry = m_settings->value(WindowGeometry).toByteArray();
    // restoreGeometry returning false also sends the window to the default size.
    if (geometry.isEmpty() || !window.restoreGeometry(geometry))
        FitToWorkArea(window, defaultSize);
    if (m_settings->value(WindowMaximised, false).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void LayoutMemory::SaveColumns(const QString& grid, const std::map<int, int>& widths)
{
    QStringList pairs;
    for (const auto& [column, width] : widths)
        pairs << QStringLiteral("%1:%2").arg(column).arg(width);
    m_settings->setValue(ColumnsKey(grid), pairs.join(','));
}

std::map<int, int> LayoutMemory::Columns(const QString& grid) const
{
    std::map<int, int> widths;
    const QString kept = m_settings->value(ColumnsKey(grid)).toString();
    for (const QString& pair : kept.split(',', Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split(':');
        bool columnRead = false;
        bool widthRead = false;
        const int column = parts.value(0).toInt(&columnRead);
        const int width = parts.value(1).toInt(&widthRead);
        // Anything else is not ours: the layout's widths apply.
        if (parts.size() != 2 || !columnRead || !widthRead || column < 0 || width <= 0)
            return {};
        widths[column] = width;
    }
    return widths;
}

void LayoutMemory::SaveChoice(const QString& name, int value)
{
    m_settings->setValue(ChoiceKey(name), value);
}

int LayoutMemory::Choice(const QString& name, int fallback) const
{
    bool read = false;
    const int value = m_settings->value(ChoiceKey(name)).toInt(&read);
    // A missing key or a value that is not a number gives the fallback.
    return read ? value : fallback;
}

bool LayoutMemory::Write()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void FitToWorkArea(QWidget& window, QSize wanted)
{
    const QRect workArea = window.screen()->availableGeometry();
    // Each dimension is shrunk to the work area on its own: 1600×1000 wanted on a 1366×728 area
    // gives 1366×728, centred.
    const QSize size = wanted.boundedTo(workArea.size());
    window.resize(size);
    window.move(workArea.center() - QPoint(size.width() / 2, size.height() / 2));
}

}  // namespace ardvion::platform
