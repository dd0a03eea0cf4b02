#pragma once

#include "core/decimal.h"
#include "core/reference_data.h"
#include "service/call_patterns.h"
#include "state/session_values.h"

#include <optional>
#include <string>
#include <vector>

// The buyer's purchase list under the sale list: lines taken from the sale
// filter, the warehouses that can supply the list together, its price at one of
// them, and the buy block made from it. The list lives only in the window.
namespace ardvion::blocks {

// The goods cells of the sale filter that "Добавить" takes, as typed.
struct FilterGoods {
    std::string Name, Standart, Size, Marka, Quantity, Unit;
};

struct PurchaseLine {
    FilterGoods Goods;           // trimmed
    std::string WarehouseCount;  // "Складов": warehouses holding lines 1 to this one together
    std::string Price;           // "Цена" at the selected warehouse, fixed notation
    std::string Currency;        // "Валюта": a currency name
};

struct Warehouse {
    std::string Number;    // WAREHOUSE_NUM
    std::string Location;  // LOCATION
};

// The client dialog's choices.
struct ClientChoice {
    std::string ClientCode, BranchId, FinanceId;
};

// What the list needs of its window.
class PurchaseView {
public:
    virtual ~PurchaseView() = default;
    // A plain message box with an OK button.
    virtual void Inform(const std::string& text) = 0;
    // The client identification dialog, modal; nothing when cancelled.
    virtual std::optional<ClientChoice> AskClient() = 0;
    // The hourglass while a list operation runs.
    virtual void SetBusy(bool busy) = 0;
    // A block was made: refresh the buy-block list, select its last row, show "Торги".
    virtual void ShowCreatedBlock() = 0;
    // The outcome of a block request is unknown: reload the buy-block list.
    virtual void ReloadBuyBlocks() = 0;
};

// The weight-limit rule: a quantity in tonnes ("Т") above the session's limit is
// refused; other units are not limited. The limit is read with "." as separator,
// 0 when missing or malformed; the quantity as the trader types numbers ("," or
// "."), 0 when malformed. Returns the refusal, or nothing.
std::optional<std::string> WeightLimitRefusal(const std::string& quantity, const std::string& unit,
                                              const std::string& limitAsReceived);

// The amount of one priced line: quantity times the unrounded price, nudged by
// 0.000001 against values just under a half cent, to cents with halves to even.
core::Decimal LineAmount(const core::Decimal& quantity, const core::Decimal& price);

// The total label: the amount grouped by threes with at most two decimals, a
// blank and the currency name.
std::string TotalLabel(const core::Decimal& total, const std::string& currencyName);
// SUM_BLOCK: the total label without any blank ("1234567.5BYN").
std::string SumBlockText(const std::string& totalLabel);

// Requests of the list's four operations; line keys are NAME_GOOD1, STANDART1, ...
std::string SessionParamsRequest(const state::SessionValues& session);
std::string WarehouseCountRequest(const state::SessionValues& session, const core::ReferenceData& data,
                                  const std::vector<PurchaseLine>& lines, std::size_t count);
std::string CostRequest(const state::SessionValues& session, const core::ReferenceData& data,
                        const std::vector<PurchaseLine>& lines, const std::string& warehouse);
std::string AddBuyBlockRequest(const state::SessionValues& session, const core::ReferenceData& data,
                               const std::vector<PurchaseLine>& lines, const std::string& totalLabel,
                               const Warehouse& warehouse, const ClientChoice& client);

class PurchaseList {
public:
    PurchaseList(service::ITARN_SERV_WH& service, service::CallFeedback& feedback,
                 const state::SessionValues& session, const core::ReferenceData& data, PurchaseView& view);

    // "Добавить": the filter's goods as a new line in the currency of the selected
    // sale demand. True when added; the caller then disables "Добавить".
    bool Add(const FilterGoods& filter, const std::string& selectedCurrency);
    // "Удалить текущую": the line at index (0-based).
    void DeleteLine(std::size_t index);
    // "Очистить список".
    void Clear();
    // "Обновить": every line's count again, then the price at the selected warehouse.
    void Refresh();
    // Selecting warehouse row `index` (0-based): the list's price there.
    void SelectWarehouse(std::size_t index);
    // "Отобразить склад": the sale filter for line `index` at the selected
    // warehouse; disables itself until the warehouse grid has the focus again.
    std::pair<FilterGoods, std::string> ShowWarehouse(std::size_t index);
    void WarehouseGridEntered() { m_viewWarehouseEnabled = true; }
    // "Оформить блок".
    void CreateBlock();

    const std::vector<PurchaseLine>& Lines() const { return m_lines; }
    const std::vector<Warehouse>& Warehouses() const { return m_warehouses; }
    std::optional<std::size_t> SelectedWarehouse() const { return m_selectedWarehouse; }
    const std::string& TotalText() const { return m_total; }
    bool AddBlockEnabled() const { return m_addBlockEnabled; }
    bool ViewWarehouseEnabled() const { return m_viewWarehouseEnabled; }

private:
    void CountWarehouses(std::size_t count);
    void PriceAt(std::size_t index);
    std::string CurrencyOfFirstLine() const;

    service::ITARN_SERV_WH& m_service;
    service::CallFeedback& m_feedback;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    PurchaseView& m_view;
    std::vector<PurchaseLine> m_lines;
    std::vector<Warehouse> m_warehouses;
    std::optional<std::size_t> m_selectedWarehouse;
    std::string m_total = "0.0";
    bool m_addBlockEnabled = false;
    bool m_viewWarehouseEnabled = false;
};

}  // namespace ardvion::blocks
