/*
 * Lets the user pick one of several connections, one button per menu line. The constructor lays
 * the buttons out in a group box and makes the dialog as tall as the lines need and as wide as the
 * longest caption needs. It then centres the dialog on its screen. Choose runs it modally; a click
 * stores the clicked button's index and accepts.
 */
#include "directory/path_loader_menu.h"

#include <QGroupBox>
#include <QPushButton>
#include <QScreen>

namespace ardvion::directory {

TfmPathLoaderMenu::TfmPathLoaderMenu(const std::string& caption, const std::vector<std::string>& lines,
                                     QWidget* parent)
    : QDialog(parent)
{
    setObjectName("fmPathLoaderMenu");
    setWindowTitle(QString::fromStdString(caption));
    // Two lines fit the design's height; each further one adds 40. Four lines: 136 + 40 × 2 = 216.
    const int extraLines = std::max(0, static_cast<int>(lines.size()) - 2);
    const int height = ClientHeightForTwo + ButtonStep * extraLines;
    gbMenu = new QGroupBox("Выберите подключение:", this);
    gbMenu->setObjectName("gbMenu");
    // The design's two placeholders only show where the buttons go.
    for (int i = 0; i < 2; ++i) {
        auto* placeholder = new QPushButton(gbMenu);
        placeholder->setObjectName(QString("btnMenu%1").arg(i + 1));
        placeholder->setGeometry(ButtonLeft, ButtonTop + ButtonStep * i, ButtonWidth, ButtonHeight);
        // Hidden, so only the buttons made from the lines are seen and clicked.
        placeholder->hide();
    }
    // A caption longer than the design's buttons widens them and the dialog
    // rather than being cut.
    std::vector<QPushButton*> buttons;
    int buttonWidth = ButtonWidth;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(lines[i]), gbMenu);
        button->setObjectName(QString("btnConnection%1").arg(i));
        // The index in lines, read back by btnMenuClick.
        button->setProperty("tag", static_cast<int>(i));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, &TfmPathLoaderMenu::btnMenuClick);
        // The widest caption sets one width for all buttons.
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
        buttons.push_back(button);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(ButtonLeft, ButtonTop + ButtonStep * static_cast<int>(i), buttonWidth, ButtonHeight);
    // The dialog widens by what the buttons gained: a 300-wide button gives 305 + 300 − 257 = 348.
    const int width = ClientWidth + buttonWidth - ButtonWidth;
    setFixedSize(width, height);
    // The group box is inset 8 on each side.
    gbMenu->setGeometry(8, 8, width - 16, height - 16);

    const QRect workArea = screen()->availableGeometry();
    move(workArea.center() - QPoint(width / 2, height / 2));
}

int TfmPathLoaderMenu::Choose()
{
    // Reset, so closing without a click returns -1 even if the dialog ran before.
    m_chosen = -1;
    return exec() == QDialog::Accepted ? m_chosen : -1;
}

void TfmPathLoaderMenu::btnMenuClick()
{
    // sender() is the clicked button, whose tag is its line's index.
    m_chosen = sender()->property("tag").toInt();
    accept();
}

} // namespace ardvion::directory
