#pragma once

#include "blocks/block_lists.h"
#include "blocks/own_warehouse.h"
#include "entry/terms_rules.h"
#include "service/call_patterns.h"

#include <functional>
#include <optional>
#include <string>

// The pages that open over the demand grids of "Торги" and the block actions
// behind the side buttons: a block's terms shown or edited, a demand of a
// block changed, blocks submitted, deleted, answered, bought, and the seller's
// conditions accepted. Plain logic; the tab paints the pages' state.
namespace ardvion::blocks {

enum class BlockSide { Buy, Sale };

// What a side's page area shows; None hides it.
enum class SidePage { None, BlockInfo, DemandInfo, OwnWarehouse };

// What the pages need of their window.
class BlockPagesView {
public:
    virtual ~BlockPagesView() = default;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // A check's refusal, in a plain message box.
    virtual void Inform(const std::string& text) = 0;
    // The sale demand list asks for a full answer at its next reload.
    virtual void SetUpdateNewInfo() = 0;
};

// The block a terms page is about.
struct PageBlock {
    int Id = 0;
    bool Own = false;
};

// A side's block information page.
struct TermsPage {
    explicit TermsPage(const core::ReferenceData& data, BlockSide side);

    entry::TermsRules Rules;
    PageBlock Block;
    std::string Title;
    bool EditMode = false;  // opened by "Изменить блок"
    bool Editable = false;  // the controls enabled, "Изменить" shown
};

// A side's demand page.
struct DemandPage {
    int DemandId = 0;
    std::string Title;
    std::string Quantity, Unit, Price, Currency, Remarks;
    bool QuantityEditable = false;

    bool operator==(const DemandPage&) const = default;
};

// What the trader typed on a demand page.
struct DemandEdits {
    std::string Quantity, Price, Remarks;
};

// The client number of a block, padded to six digits, decides its residency.
int BlockResidency(const core::ReferenceData& data, const std::string& idClient);

// "ID_SECTION=…ID_SESSION=…<key>=<id>#": the requests naming one block or demand.
std::string OneObjectRequest(const state::SessionValues& session, std::string_view key, int id);

class BlockPages {
public:
    BlockPages(service::CallPatterns& calls, const state::SessionValues& session,
               const core::ReferenceData& data, BlockLists& lists, BlockPagesView& view);

    // "О блоке", a double-click on a block row (view mode), "Изменить блок" (edit mode).
    void OpenBlockPage(BlockSide side, bool editMode);
    // The selected block changed: an open block page follows it, unless it
    // holds an own block's terms being edited.
    void BlockSelected(BlockSide side);
    // The terms controls changed by the trader go through Terms(side).Rules.
    // "Изменить" on a block page.
    void SaveTerms(BlockSide side);
    // "Подать блок".
    void Submit(BlockSide side);
    // "Условия покупателя".
    void ApplyBuyerTerms();
    // "Удалить блок".
    void DeleteBlock(BlockSide side);
    // "Закрыть" on any page of a side (the own-warehouse page also ends "Выбрать в фильтр").
    void ClosePage(BlockSide side);

    // "Изменить покупку" / "Изменить продажу", and a demand row selected while
    // the page is open; `demandRow` is the row in the block's demands (0-based).
    void OpenDemandPage(BlockSide side, std::optional<std::size_t> demandRow);
    void DemandSelected(BlockSide side, std::optional<std::size_t> demandRow);
    // "Изменить" on a demand page.
    void SaveDemand(BlockSide side, std::optional<std::size_t> demandRow, const DemandEdits& edits);
    // "Снять покупку" / "Снять продажу".
    void RemoveDemand(BlockSide side, std::optional<std::size_t> demandRow);

    // "Блок на продажу" for the selected buy block.
    void CreateCounterBlock();
    // "Добавить продажу": the own-warehouse page.
    void OpenOwnWarehouse(int selectedSaleDemandId);
    // "Выбрать в фильтр", a double-click on a buy-block demand.
    void TakeIntoFilter(std::optional<std::size_t> buyDemandRow, int selectedSaleDemandId);
    // "Добавить" on the own-warehouse page.
    void AddOwnDemand(int selectedSaleDemandId);
    // "Купить блок".
    void BuyBlock();
    // "Условия продавца".
    void AcceptSellerTerms();

    SidePage Shown(BlockSide side) const { return side == BlockSide::Buy ? m_buyShown : m_saleShown; }
    TermsPage& Terms(BlockSide side) { return side == BlockSide::Buy ? m_buyTerms : m_saleTerms; }
    const TermsPage& Terms(BlockSide side) const { return side == BlockSide::Buy ? m_buyTerms : m_saleTerms; }
    const DemandPage& Demand(BlockSide side) const { return side == BlockSide::Buy ? m_buyDemand : m_saleDemand; }
    OwnWarehouse& Warehouse() { return m_warehouse; }
    const OwnWarehouse& Warehouse() const { return m_warehouse; }

private:
    struct BlockInfo {
        entry::TermsRecord Terms;
        std::string IdClient;
    };
    std::optional<BlockInfo> GetBlockInfo(int blockId);
    void LoadPage(BlockSide side, const PageBlock& block);
    // The block's terms as the exchange stores them into the side's page; false
    // when the exchange gave none.
    bool LoadStoredTerms(BlockSide side, const PageBlock& block, bool ownConditionList);
    void Show(BlockSide side, SidePage page);
    void Hide(BlockSide side);
    void ReloadSide(BlockSide side);
    // A command of the outcome rule; a value the exchange cannot take is named
    // to the trader and nothing is sent.
    bool Command(service::TradingOperation op, const std::function<std::string()>& request);
    std::optional<PageBlock> SelectedBlock(BlockSide side) const;
    const BlockDemandRow* DemandAt(BlockSide side, std::optional<std::size_t> row) const;
    void FillDemandPage(BlockSide side, std::size_t row);

    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    BlockLists& m_lists;
    BlockPagesView& m_view;
    TermsPage m_buyTerms, m_saleTerms;
    DemandPage m_buyDemand, m_saleDemand;
    OwnWarehouse m_warehouse;
    SidePage m_buyShown = SidePage::None;
    SidePage m_saleShown = SidePage::None;
};

}  // namespace ardvion::blocks
