/*
 * Reads a deal row as a demand row, then replaces its delivery condition with the reference data's
 * worded text for the seller's direction. The raw condition is kept when no place is given or the
 * wording comes back empty.
 */
#include "deals/deal_info.h"

namespace ardvion::deals {

namespace {

constexpr int SellerDirection = 2;

}  // namespace

demands::DemandInfo ReadDealInfo(const core::Record& record, const core::ReferenceData& data)
{
    demands::DemandInfo info = demands::ReadDemandInfo(record, data);
    const std::string condition(record.Value("DELIVERY_CONDITION"));
    const std::string_view place = record.Value("ADD_USL_POST");
    std::string worded;
    if (!place.empty())
        worded = core::ConditionText(data, SellerDirection, condition, place);
    info.lbDeliveryCondition = worded.empty() ? condition : worded;
    return info;
}

}  // namespace ardvion::deals
