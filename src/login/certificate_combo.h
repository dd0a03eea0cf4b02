#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

class QFontMetrics;

namespace ardvion::login {

// The height of a certificate entry: its text word-wrapped at the font within
// the width, and 5 pixels.
int CertificateEntryHeight(const QFontMetrics& metrics, const QString& text, int width);

// Draws the entries of the certificate list: the background, and the text
// word-wrapped and centred both ways, each entry as tall as its text needs
// within the width of the list's combo box.
class CertificateItemDelegate : public QStyledItemDelegate {
public:
    explicit CertificateItemDelegate(QComboBox* combo);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QComboBox* m_combo;
};

// The certificate list's combo box: its closed box shows the current entry as
// the drop-down list does, on as many lines as it needs, and the list drops
// down as wide as the box, so that long entries wrap rather than widen it.
class CertificateComboBox : public QComboBox {
public:
    explicit CertificateComboBox(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ardvion::login
