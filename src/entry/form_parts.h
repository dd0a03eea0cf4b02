#pragma once

#include "core/reference_data.h"

#include <QComboBox>
#include <QWidget>

#include <string>

class QLabel;

// Pieces the entry windows share: the goods captions, the value labels, the
// description of a lot or demand, and a combo box that shows but cannot change.
namespace ardvion::entry {

// The four goods attributes whose captions come from GoodsLabels.
enum class GoodsAttribute { NameGood = 0, Standart = 1, SizeGood = 2, Marka = 3 };

// The attribute's caption from GoodsLabels; the designed caption while the
// dictionary has none.
QString GoodsCaption(const core::ReferenceData& data, GoodsAttribute attribute, const char* designed);

// A value label: black text on 0xE3E3E3 (BGR) with a black frame or, with
// `underlined`, a black bottom line only.
QLabel* ValueLabel(const char* objectName, QWidget* parent, bool underlined = false);

inline QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// What the forms show about the goods.
struct GoodsDescriptionTexts {
    std::string NameGood;
    std::string CodeTnved;
    std::string Marka;
    std::string Standart;
    std::string SizeGood;
    std::string OksmtMade;
    std::string FirmMade;
    std::string Location;
};

// "Наименование", "Код ТНВЭД", "Марка", "Стандарт", "Типоразмер", "Страна
// происхождения", "Фирма производитель", "Местонахождение" with their values.
class GoodsDescription : public QWidget {
public:
    GoodsDescription(const core::ReferenceData& data, QWidget* parent);
    void Show(const GoodsDescriptionTexts& texts);

private:
    QLabel* m_lbNameGood;
    QLabel* m_lbCodeTNVED;
    QLabel* m_lbMarka;
    QLabel* m_lbStandart;
    QLabel* m_lbSizeGood;
    QLabel* m_lbOKSMT_Made;
    QLabel* m_lbNameFirm;
    QLabel* m_lbLocation;
};

// A combo box shown for reading: neither mouse, keys nor wheel change it, and
// its text cannot be edited. The program still sets it.
class ReadOnlyComboBox : public QComboBox {
public:
    ReadOnlyComboBox(const char* objectName, QWidget* parent);
    // Pick list or single-line text.
    void SetTextMode(bool textMode);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace ardvion::entry
