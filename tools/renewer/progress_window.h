#pragma once

#include "renewer/renewer.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace ardvion::renewer {

// The small window the updater shows while it works, so that the terminal does
// not simply vanish while the new version comes: which versions, the step under
// way, and the download's share (a busy bar while the size is unknown and in
// the other steps).
class UpdateProgressWindow : public QWidget {
public:
    explicit UpdateProgressWindow(const Arguments& arguments, QWidget* parent = nullptr);

    void ShowStep(const QString& text);
    void ShowDownloaded(std::uint64_t received, std::uint64_t total);

private:
    Wording m_say;
    QLabel* m_step;
    QProgressBar* m_bar;
    QLabel* m_amount;
};

// Installs the update on a worker thread while the window, shown meanwhile,
// follows its steps; returns the program to start or raises the update's
// failure. Needs a QApplication; runs its event loop until the work is done.
std::filesystem::path InstallShowingProgress(const Arguments& arguments,
                                             const std::function<void(const std::string&)>& log,
                                             UpdateProgressWindow& window);

} // namespace ardvion::renewer
