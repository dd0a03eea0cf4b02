#pragma once

#include <QDialog>

namespace ardvion::directory {

// The borderless window shown while the update service is asked. It has no
// way to be closed by the user: the exchange behind it ends by its time-outs.
class TfmUpdateSplash : public QDialog {
    Q_OBJECT
public:
    explicit TfmUpdateSplash(QWidget* parent = nullptr);

protected:
    void reject() override;
};

} // namespace ardvion::directory
