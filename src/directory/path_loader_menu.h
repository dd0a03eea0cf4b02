#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QGroupBox;
class QPushButton;

namespace ardvion::directory {

// The choice of connection when the directory offers several: one button per
// connection, each closing the dialog with its index.
class TfmPathLoaderMenu : public QDialog {
    Q_OBJECT

public:
    TfmPathLoaderMenu(const std::string& caption, const std::vector<std::string>& lines, QWidget* parent = nullptr);

    // Shows the dialog modally: the chosen line's index, or -1 when it was closed without a choice.
    int Choose();

    // The design's placeholder buttons: where the first connection's button
    // stands, and how far each further one is below it.
    static constexpr int ButtonLeft = 16;
    static constexpr int ButtonTop = 24;
    static constexpr int ButtonWidth = 257;
    static constexpr int ButtonHeight = 33;
    static constexpr int ButtonStep = 40;
    static constexpr int ClientWidth = 305;
    static constexpr int ClientHeightForTwo = 136;

public slots:
    void btnMenuClick();

private:
    QGroupBox* gbMenu = nullptr;
    int m_chosen = -1;
};

} // namespace ardvion::directory
