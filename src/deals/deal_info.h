#pragma once

#include "core/codec.h"
#include "core/reference_data.h"
#include "demands/demand_info.h"

namespace ardvion::deals {

// The goods information dialog's texts from a GetGoodByDeal record: as for a
// demand, but the delivery condition is worded for the seller's direction with
// its place (ADD_USL_POST) when the condition is known, else given as sent.
demands::DemandInfo ReadDealInfo(const core::Record& record, const core::ReferenceData& data);

}  // namespace ardvion::deals
