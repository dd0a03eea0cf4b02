#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/reference_data.h"
#endif

#include <QDialog>

#include <string>

class QPlainTextEdit;

namespace ardvion::entry {

// What the goods information dialog shows, label by label, as its opener
// worded it.
struct InfoGoodTexts {
    std::string NameGood;                  // lbNameGood
    std::string CodeTNVED;                 // lbCodeTNVED
    std::string Standart;                  // lbStandart
    std::string OKSMT_Made;                // lbOKSMT_Made
    std::string NameFirm;                  // lbNameFirm
    std::string Marka;                     // lbMarka
    std::string SizeGood;                  // lbSizeGood
    std::string GoodValue;                 // lbGoodValue
    std::string StartPriceGood;            // lbStartPriceGood
    std::string StartPriceGoodWithoutACT;  // lbStartPriceGoodWithoutACT
    std::string ACT;                       // lbACT
    std::string StartPriceGoodWithACT;     // lbStartPriceGoodWithACT
    std::string SumACT;                    // lbSumACT
    std::string Valuta;                    // lbValuta
    std::string Location;                  // lbLocation
    std::string DeliveryCondition;         // lbDeliveryCondition
    std::string DeliveryPeriod;            // lbDeliveryPeriod
    std::string UslOpl;                    // lbUslOpl
    std::string FinancingSource;           // lbFinancingSource
    std::string Information;               // lbInformation (read-only memo)
};

// "Информация о товаре": everything known about one demand, filled by its
// opener and closed by "Закрыть".
class TFInfoGood : public QDialog {
    Q_OBJECT
public:
    explicit TFInfoGood(const core::ReferenceData& data, QWidget* parent = nullptr);

    void SetTexts(const InfoGoodTexts& texts);

private:
    // The rows with their captions, the four goods captions from GoodsLabels.
    void FormCreate(const core::ReferenceData& data);

    QPlainTextEdit* m_lbInformation = nullptr;
};

}  // namespace ardvion::entry
