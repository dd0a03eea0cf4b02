#pragma once

#include <QSize>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>

class QSettings;
class QWidget;

namespace ardvion::platform {

// What the trader arranged, found again at the next start: the main window's
// size, place and maximised state, the widths he gave grid columns, and his
// choices of sort and filter. It lives in a file of its own in the per-user
// settings folder and holds nothing of a session: no key, no password, no
// exchange data. A file that cannot be read is ignored and defaults apply.
class LayoutMemory {
public:
    explicit LayoutMemory(const std::filesystem::path& file);
    ~LayoutMemory();

    void SaveWindow(const QWidget& window);
    // Puts the window where it was; the first time (or when what is kept does
    // not fit any screen) fits defaultSize into the screen's work area, centred.
    void RestoreWindow(QWidget& window, QSize defaultSize) const;

    void SaveColumns(const QString& grid, const std::map<int, int>& widths);
    std::map<int, int> Columns(const QString& grid) const;

    void SaveChoice(const QString& name, int value);
    int Choice(const QString& name, int fallback) const;

    // Writes what was saved to the file; false when it could not be written.
    bool Write();

private:
    std::unique_ptr<QSettings> m_settings;
};

// Fits a window of size wanted into the work area of its screen, centred.
void FitToWorkArea(QWidget& window, QSize wanted);

}  // namespace ardvion::platform
