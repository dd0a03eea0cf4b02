/*
 * Tells which wire shape each trading operation uses, so the client can build the matching parts
 * and refuse a call made through the wrong method.
 */
#include "service/trading_service.h"

namespace ardvion::service {

TradingSignature SignatureOf(TradingOperation op)
{
    using enum TradingOperation;
    // Any operation not listed falls to default and counts as NotCalled, so an operation added to
    // the enum must be placed in one of these groups before it can be called.
    switch (op) {
    case GetTimeAsDouble:
        return TradingSignature::TimeAsDouble;
    case ResetInterface:
        return TradingSignature::ResetInterface;
    case GetMetalSaleDemands:
        return TradingSignature::SaleDemands;
    case GetDealsPages:
        return TradingSignature::DealsPages;
    case DelDemandById:
    case SetEditStatus:
    case DelBlockById:
    case UpdateBuyDemandInBlockById:
    case UpdateSaleDemandInBlockById:
    case UpdateBuyBlockInfo:
    case UpdateSaleBlockInfo:
    case UpdateSaleBlockInfoToBuy:
    case AddBuyBlockInTenders:
    case AddSaleBlockInTenders:
    case AddSaleDemandToBlock:
    case BuySaleBlock:
        // These operations share the Command shape, which sends no Response part.
        return TradingSignature::Command;
    case GetSessions:
    case SetSessionForTrader:
    case GetSalerBuyerState:
    case GetNewSessionTime:
    case GetLabels:
    case GetCurrenciesList:
    case GetFinanceSources:
    case GetConditionValues:
    case GetDomain:
    case GetClientsList:
    case GetBranchesList:
    case GetExchangeCourse:
    case GetFirmDepositInfo:
    case GetAllTraders:
    case SendMessage:
    case ReceiveMessage:
    case GetCountNewMsg:
    case GetMessageTempl:
    case GetGoodByDemand:
    case GetMetalCrossDemand:
    case GetMetalAllGoods:
    case AddMetalDemand:
    case GetGoodInfo:
    case GetMetalSaleDemands4Edit:
    case FinishEditDemand:
    case GetWarehouseCount:
    case GetSessionParams:
    case GetCostBlockByWarehouse:
    case AddBuyBlock:
    case GetBuyBlocks:
    case GetSaleBlocks:
    case GetListDemandsByBlock:
    case GetBlockInfo:
    case AddSaleBlock:
    case GetGoodByDeal:
    case GetFirmsParamsByDeal:
    case GetTradersParamsByDeal:
    case GetDealParamsByID:
        // These operations carry their data as one request text and one response text.
        return TradingSignature::Text;
    default:
        return TradingSignature::NotCalled;
    }
}

} // namespace ardvion::service
