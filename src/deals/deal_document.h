#pragma once

// The exchange's deal confirmation: a one-page workbook with the seller's and the
// buyer's particulars, the goods, price, VAT, value and terms of one deal, saved
// in the trader's documents folder under the deal's number.

#include "core/date_time.h"
#include "core/reference_data.h"
#include "xls/workbook.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ardvion::deals {

// One firm record of GetFirmsParamsByDeal.
struct FirmParams {
    std::string FirmInfo;    // the particulars as one text
    std::string RegNumber;
    std::string NameBranch;  // structural unit
    std::string FirmType;
};

// One trader record of GetTradersParamsByDeal.
struct TraderParams {
    std::string Fio;
    std::string RegNumber;
};

// Both sides of a deal: the first firm and trader records are the seller's, the
// second the buyer's; a third or fourth firm record of type "4" is the seller's
// client and of type "3" the buyer's. Missing records read as empty.
struct DealParties {
    FirmParams Seller;
    FirmParams Buyer;
    std::optional<FirmParams> SellerClient;
    std::optional<FirmParams> BuyerClient;
    TraderParams SellerTrader;
    TraderParams BuyerTrader;
};

DealParties ReadParties(std::string_view firmsResponse, std::string_view tradersResponse);

// The record of GetDealParamsByID, texts as received.
struct DealParams {
    std::string NumDeal, RegNumber, NameGood, Standart, Location, LotValue, NameEdIzm, Price, EdIzm, PriceEdIzm,
        Valuta, Act, ActPercent, SumAct, SumDeal, DeliveryCondition, UslOpl, DeliveryPeriod, AddInformation,
        FirmMade;
};

DealParams ReadDealParams(std::string_view response);

// The deal number as a file and sheet name: every character a file or sheet name
// cannot carry (/ \ : * ? [ ] and control characters) becomes "_", as do
// apostrophes at either end, and the name is cut to the 31 characters of a sheet
// name; an empty number gives "Сделка".
std::string SafeDocumentName(std::string_view numDeal);

// The confirmation of one deal, laid out for one landscape page.
xls::Workbook BuildDealWorkbook(const DealParties& parties, const DealParams& deal,
                                const core::ReferenceData& data, int sessionId, core::DateTime today);

// "VELT", then the program's name, inside the user's documents folder.
std::filesystem::path DealDocumentsFolder(const std::filesystem::path& userDocuments,
                                          std::string_view executableName);

// The session's dated folder: "yyyy.dd.mm_Металлопродукция_" and the session.
std::string SessionFolderName(core::DateTime today, int sessionId);

// The file of a deal's document in the documents folder: <name>.xls, the name
// made safe; a later copy of the same name in one run is "<name> (copy).xls".
std::filesystem::path DealDocumentFile(const std::filesystem::path& folder, std::string_view name, int copy = 1);

// Creates the documents folder and the session's dated folder inside it when
// missing, and writes the workbook as DealDocumentFile, replacing an older file
// of that name only once the new one is complete. Returns the file; throws
// std::runtime_error.
std::filesystem::path SaveDealDocument(const xls::Workbook& workbook, const std::filesystem::path& folder,
                                       std::string_view name, core::DateTime today, int sessionId,
                                       int copy = 1);

}  // namespace ardvion::deals
