#pragma once

#include <QComboBox>
#include <QString>

namespace ardvion::platform {

// A pick list whose chosen text, when wider than the box, ends in "…" instead
// of being cut off unseen; the hint over the box then gives the whole text.
class ElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The chosen text as the box shows it at its present width.
    QString ShownText() const;
    // The hint over the box: the whole text when the box cannot show all of it.
    QString CutHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int TextWidth() const;
};

}  // namespace ardvion::platform
