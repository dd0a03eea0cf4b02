/*
 * Looks an operation up by name through its position in TradingOperationNames, so that array must
 * list the names in enum order; an unknown name gives nullopt.
 */
#include "service/trading_operations.h"

#include <algorithm>

namespace ardvion::service {

std::optional<TradingOperation> TradingOperationByName(std::string_view name)
{
    const auto found = std::find(TradingOperationNames.begin(), TradingOperationNames.end(), name);
    if (found == TradingOperationNames.end())
        return std::nullopt;
    return static_cast<TradingOperation>(found - TradingOperationNames.begin());
}

}  // namespace ardvion::service
