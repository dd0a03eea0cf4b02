/*
 * Scripts and records the service and window side of the demand tests. DemandsService puts a
 * replaceable script for the sale-demand list on top of the scripted service. It logs every
 * request in the inherited call list, so SaleRequests can hand the requests back in order with
 * their separators shown as "|". DemandFields, DemandRecord and DemandRecords build exchange
 * records through Record, and TestReferenceData supplies the goods captions, currencies, rates and
 * finance sources. RecordedHost writes each refresh-control and window request into one ordered
 * event list and answers confirmations from a queue, while SilentMonitorView stubs the main window
 * except for the seller's buttons and error reports.
 */
#pragma once

// A trading service that also answers the sale-demand list from a script, and
// the records the list and the dialogs read.

#include "../session/session_test_support.h"

#include "core/codec.h"
#include "demands/demand_actions.h"
#include "session/session_monitor.h"
#include "service/trading_service.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ardvion::demands::test_support {

using service::TradingOperation;
using session::test_support::Record;
using session::test_support::RecordedFeedback;

// The request with its field separators shown as "|", for reading in a test.
inline std::string Readable(std::string text)
{
    // The text is taken by value, so only the copy changes. Every separator is replaced, so
    // "ID_SESSION=17", separator, "UPDATE=1" reads "ID_SESSION=17|UPDATE=1", the form that tests
    // search with patterns such as "|UPDATE=1|".
    std::replace(text.begin(), text.end(), core::FieldSeparator, '|');
    return text;
}

class DemandsService : public session::test_support::ScriptedService {
public:
    using SaleScript = std::function<service::SaleDemandsReply(const std::string& request)>;
    // Empty until SaleList or SaleListRefused sets it. Each of them replaces the previous script,
    // and the script answers every request the same way whatever the request asks.
    SaleScript saleDemands;

    // The sale list answers these records, with AllCount `allCount`.
    void SaleList(std::vector<std::string> records, int allCount)
    {
        // The records are moved into the script and joined into Response. FindCount is their
        // number, while AllCount is given separately, so DemandRecords(20) with 40 answers one
        // page of 20 out of 40.
        saleDemands = [records = std::move(records), allCount](const std::string&) {
            service::SaleDemandsReply reply;
            reply.Result = true;
            for (const auto& record : records)
                reply.Response += record;
            reply.AllCount = allCount;
            reply.FindCount = static_cast<int>(records.size());
            return reply;
        };
    }
    void SaleListRefused(std::string errMsg, int errCode)
    {
        // Only the error message and code are filled in; Result, Response and the counts keep the
        // reply's defaults.
        saleDemands = [errMsg = std::move(errMsg), errCode](const std::string&) {
            service::SaleDemandsReply reply;
            reply.ErrMsg = errMsg;
            reply.ErrCode = errCode;
            return reply;
        };
    }

    std::vector<std::string> SaleRequests() const
    {
        // Keeps only the sale-list requests, in call order, and skips the operations that the base
        // service answers.
        std::vector<std::string> requests;
        for (const auto& [op, request] : calls)
            if (op == TradingOperation::GetMetalSaleDemands)
                requests.push_back(Readable(request));
        return requests;
    }

    service::SaleDemandsReply GetMetalSaleDemands(const std::string& request) override
    {
        // The request is logged before the script is checked, so a call made with no script still
        // shows up in SaleRequests before the fault is thrown.
        calls.emplace_back(TradingOperation::GetMetalSaleDemands, request);
        if (!saleDemands)
            throw service::ServiceFault("нет ответа для GetMetalSaleDemands");
        return saleDemands(request);
    }
};

// A sale demand record as the exchange lists it.
struct DemandFields {
    // Every field has a default, so a test names only what it checks, as in {.id = 2, .edit = 1,
    // .self = 1}. Designated initializers must follow this declaration order.
    int id = 1;
    std::string name = "Арматура";
    std::string standart = "ГОСТ 5781-82";
    std::string size = "12 мм";
    std::string marka = "А500С";
    std::string lotValue = "3";
    std::string unit = "т";
    std::string price = "100";
    std::string vatPercent = "20";
    std::string currency = "USD";
    int isNew = 0;
    int edit = 0;
    int self = 0;
    std::string warehouse = "W-1";
    std::string ownWarehouse = "";
};

inline std::string DemandRecord(const DemandFields& d)
{
    // Numbers go through std::to_string; CROSS_MARK, ACT and TIME_DEMAND are the same in every
    // record.
    return Record({{"ID_DEMAND", std::to_string(d.id)},
                   {"CROSS_MARK", "0"},
                   {"NEW", std::to_string(d.isNew)},
                   {"SELF_DEMAND", std::to_string(d.self)},
                   {"EDIT", std::to_string(d.edit)},
                   {"NAME_GOOD", d.name},
                   {"STANDART", d.standart},
                   {"SIZE_GOOD", d.size},
                   {"MARKA", d.marka},
                   {"LOT_VALUE", d.lotValue},
                   {"LOT_ED_IZM", d.unit},
                   {"PRICE", d.price},
                   {"ACT", "1"},
                   {"ACT%", d.vatPercent},
                   {"VALUTA", d.currency},
                   {"TIME_DEMAND", "05/03/2024 10:00:00"},
                   {"WAREHOUSE_NUM", d.warehouse},
                   {"WAREHOUSE_SELF", d.ownWarehouse}});
}

// Demands 1..count with ids firstId, firstId + 1, ...
inline std::vector<std::string> DemandRecords(int count, int firstId = 1)
{
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i)
        records.push_back(DemandRecord({.id = firstId + i}));
    return records;
}

// Currencies and rates of the tests: BYN, USD at 3.2456 BYN, RUB at 3.54 BYN for 100, BYR whole units.
inline core::ReferenceData TestReferenceData()
{
    core::ReferenceData data;
    data.GoodsLabels = {"Наименование", "Стандарт", "Типоразмер", "Марка"};
    data.Currencies = {{"933", "BYN", 2}, {"840", "USD", 2}, {"643", "RUB", 2}, {"974", "BYR", 0}};
    // Each rate names a currency, the rate and the number of units it is quoted for, so 100 RUB
    // cost 3.54 BYN and 1 USD costs 3.2456 BYN.
    data.ExchangeRates = {{"USD", "3.2456", "1"}, {"RUB", "3.54", "100"}, {"EUR", "0", "1"}};
    data.FinanceSources = {{"1", "Собственные средства"}, {"2", "Кредит банка"}};
    return data;
}

// Records what the actions ask of the monitor and the windows, in order.
class RecordedHost : public RefreshControl, public DemandWindows {
public:
    // One list serves both interfaces, so a test sees the timer, refresh and window calls in their
    // real order, for example "stop", "info: ...", "start".
    std::vector<std::string> events;
    std::deque<bool> answers;
    DemandInfo shownInfo;
    std::string shownGoods;

    void StopTimers() override { events.push_back("stop"); }
    void StartTimers(bool serverInfoToo) override { events.push_back(serverInfoToo ? "start all" : "start"); }
    void SetUpdateNewInfo() override { events.push_back("update new info"); }
    void RefreshNow() override { events.push_back("refresh"); }
    void RefreshSessionState() override { events.push_back("session state"); }

    void ShowInfoGood(const DemandInfo& info) override
    {
        shownInfo = info;
        events.push_back("info: " + info.lbNameGood);
    }
    void ShowAddSaleDemand(const std::string& goods) override
    {
        shownGoods = goods;
        events.push_back("add form");
    }
    void ShowEditSaleDemand(int demandId, int sessionStage) override
    {
        events.push_back("edit form " + std::to_string(demandId) + " in stage " +
                         std::to_string(sessionStage));
    }
    bool Confirm(const std::string& text) override
    {
        // The text is logged first. The front answer is used and then removed, and an empty queue
        // counts as no, so a confirmation the test did not prepare never approves anything.
        events.push_back("confirm: " + text);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    void Inform(const std::string& text) override { events.push_back("inform: " + text); }
};

// A main window that keeps "Склады" active and records only what the demand
// book cares about: the seller's buttons and the error reports.
class SilentMonitorView : public session::MonitorView {
public:
    // Stays empty until the monitor sets the buttons, which tells "never set" apart from "hidden".
    std::optional<bool> saleDemandButtonsVisible;
    std::vector<std::string> errors;

    void ShowExchangeDate(const std::string&) override {}
    void ShowExchangeTime(const std::string&) override {}
    void ShowSessionStart(const std::string&) override {}
    void ShowStartCountdown(const std::string&) override {}
    void SetStartCountdownVisible(bool) override {}
    void ShowPeriod(const std::string&) override {}
    void SetPeriodHint(const std::string&) override {}
    void ShowTimeLeft(const std::string&) override {}
    void SetPurchaseListButtonsEnabled(bool) override {}
    void SetSaleDemandButtonsVisible(bool visible) override { saleDemandButtonsVisible = visible; }
    // Always reports Warehouses, the tab under which DemandBookTest registers the book's refresh.
    session::MainTab ActiveTab() const override { return session::MainTab::Warehouses; }
    void ReportError(const std::string& text) override { errors.push_back(text); }
    void Warn(const std::string&) override {}
    // Always declines.
    bool Confirm(const std::string&) override { return false; }
    void CloseWindow() override {}
};

}  // namespace ardvion::demands::test_support
