#pragma once

#include "entry/terms_rules.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;

namespace ardvion::entry {

class ReadOnlyComboBox;

// The terms block of the sale demand forms and the block pages: "Базис
// поставки" with the condition and its place (on a demand form shown, not
// changed), "Условия поставки", "Срок поставки" and "Условия оплаты" with the
// trader's choices and the worded sentences. Every control carries its design
// name; the rules decide, the block paints what they say.
class TermsBlock : public QWidget {
public:
    TermsBlock(TermsRules& rules, QWidget* parent);

    // Shows the rules' state: lists, selections, visibility, sentences.
    void Paint();
    // The block's choices in reading order, for the form's Tab order.
    std::vector<QWidget*> TabControls() const;
    // A block page's controls take the trader's choices only while he may change the terms.
    void SetChangeable(bool changeable);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FitWordings();
    void cbDeliveryConditionChange();
    void cbDeliveryPlaceChange();
    void DeliveryPeriodChange();
    void cbPrepayPercentChange();
    void UslOplChange();

    void SetPlaceTextMode(bool textMode);

    TermsRules& m_rules;
    QComboBox* m_cbDeliveryCondition;
    QLabel* m_lbDeliveryPlace;
    QComboBox* m_cbDeliveryPlace;
    QLabel* m_lbDeliveryCondition;
    QComboBox* m_cbDeliveryDays;
    QComboBox* m_cbDeliveryDayFrom;
    QLabel* m_lbDeliveryPeriod;
    QComboBox* m_cbPrepayPercent;
    QComboBox* m_cbPrepayDays;
    QLabel* m_lbPrepayDaysText;
    QLabel* m_lbRemainPercentText;
    QLabel* m_lbRemainPercent;
    QComboBox* m_cbRemainDays;
    QLabel* m_lbRemainDaysText;
    QLabel* m_lbUslOpl;
};

}  // namespace ardvion::entry
