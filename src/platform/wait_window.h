#pragma once

#include <QDialog>
#include <QString>

namespace ardvion::platform {

// The borderless window a start-up service shows while its exchange runs: one
// centred line of text, 413 × 98 pixels, centred on the screen. The user cannot
// close it (the exchange behind it ends by its time-outs); the window's owner
// closes it with accept() once the answer is in.
class WaitWindow : public QDialog {
public:
    explicit WaitWindow(const QString& text, QWidget* parent = nullptr);

protected:
    void reject() override;
};

} // namespace ardvion::platform
