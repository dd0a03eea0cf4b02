#pragma once

#include "core/codec.h"
#include "core/reference_data.h"

#include <string>

namespace ardvion::demands {

// What the goods information dialog shows of one demand, each text for the
// value label of that name.
struct DemandInfo {
    std::string lbNameGood;
    std::string lbCodeTNVED;
    std::string lbStandart;
    std::string lbOKSMT_Made;
    std::string lbNameFirm;
    std::string lbMarka;
    std::string lbSizeGood;
    std::string lbGoodValue;
    std::string lbStartPriceGood;
    std::string lbStartPriceGoodWithoutACT;
    std::string lbACT;
    std::string lbSumACT;
    std::string lbStartPriceGoodWithACT;
    std::string lbValuta;
    std::string lbLocation;
    std::string lbDeliveryCondition;
    std::string lbDeliveryPeriod;
    std::string lbUslOpl;
    std::string lbFinancingSource;
    std::string lbInformation;
};

// The dialog's texts from the GetGoodByDemand record: quantity, price and VAT
// rate read with "," as ".", amounts rounded and shown in the demand's currency.
DemandInfo ReadDemandInfo(const core::Record& record, const core::ReferenceData& data);

// The request naming one demand of the current session (GetGoodByDemand, DelDemandById).
std::string DemandRequest(int sectionId, int sessionId, int demandId);

}  // namespace ardvion::demands
