/*
 * Implements the demand windows over real Qt dialogs: each method creates its dialog on the stack
 * over the stored parent, fills it, runs it modally with exec and lets it be destroyed on return.
 * The information dialog receives its texts copied field by field, while the sale-demand forms are
 * constructed with the service calls, session values and reference data.
 */
#include "demands/demand_windows.h"

#include "entry/add_sale_demand.h"
#include "entry/edit_sale_demand.h"
#include "entry/info_good.h"
#include "platform/message_boxes.h"

namespace ardvion::demands {

namespace {

// Maps each DemandInfo field to the InfoGoodTexts field of the same name without its lb prefix.
entry::InfoGoodTexts TextsOf(const DemandInfo& info)
{
    return {.NameGood = info.lbNameGood,
            .CodeTNVED = info.lbCodeTNVED,
            .Standart = info.lbStandart,
            .OKSMT_Made = info.lbOKSMT_Made,
            .NameFirm = info.lbNameFirm,
            .Marka = info.lbMarka,
            .SizeGood = info.lbSizeGood,
            .GoodValue = info.lbGoodValue,
            .StartPriceGood = info.lbStartPriceGood,
            .StartPriceGoodWithoutACT = info.lbStartPriceGoodWithoutACT,
            .ACT = info.lbACT,
            .StartPriceGoodWithACT = info.lbStartPriceGoodWithACT,
            .SumACT = info.lbSumACT,
            .Valuta = info.lbValuta,
            .Location = info.lbLocation,
            .DeliveryCondition = info.lbDeliveryCondition,
            .DeliveryPeriod = info.lbDeliveryPeriod,
            .UslOpl = info.lbUslOpl,
            .FinancingSource = info.lbFinancingSource,
            .Information = info.lbInformation};
}

}  // namespace

QtDemandWindows::QtDemandWindows(service::CallPatterns& calls, const state::SessionValues& session,
                                 const core::ReferenceData& data, QWidget* parent)
    : m_calls(calls), m_session(session), m_data(data), m_parent(parent)
{
}

void QtDemandWindows::ShowInfoGood(const DemandInfo& info)
{
    entry::TFInfoGood dialog(m_data, m_parent);
    dialog.SetTexts(TextsOf(info));
    dialog.exec();
}

void QtDemandWindows::ShowAddSaleDemand(const std::string& goodsResponse)
{
    entry::TFAddSaleDemand form(m_calls, m_session, m_data, m_parent);
    form.Init(goodsResponse);
    form.exec();
}

void QtDemandWindows::ShowEditSaleDemand(int demandId, int sessionStage)
{
    entry::TFEditSaleDemand form(m_calls, m_session, m_data, m_parent);
    // A refused Init shows nothing, and the form is destroyed unseen.
    if (form.Init(demandId, sessionStage))
        form.exec();
}

bool QtDemandWindows::Confirm(const std::string& text)
{
    // The text is converted from a UTF-8 std::string to QString for the message box.
    return platform::Messages().Confirm(m_parent, QString::fromStdString(text));
}

void QtDemandWindows::Inform(const std::string& text)
{
    platform::Messages().Inform(m_parent, QString::fromStdString(text));
}

}  // namespace ardvion::demands
