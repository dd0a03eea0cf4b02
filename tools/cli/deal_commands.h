#pragma once

#include "service/trading_service.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace ardvion::cli {

struct DealsOptions {
    int sectionId = 1;
    std::optional<int> sessionId;  // none: the section's first session
    bool own = false;
    int first = 1;
    int count = 50;
    std::string currency = "BYN";
};

// Prints one page of the session's deals: the totals, then one line per deal with
// the grid's cells separated by tabs. Exit status as for `call`.
int RunDeals(service::ITARN_SERV_WH& service, const DealsOptions& options, std::ostream& out, std::ostream& err);

struct DealDocumentOptions {
    int sectionId = 1;
    std::optional<int> sessionId;
    int dealId = 0;
    std::optional<std::filesystem::path> out;  // none: the documents folder, under the deal's number
    std::filesystem::path documentsFolder;
};

// Writes the confirmation workbook of one deal and prints the file's path.
int RunDealDocument(service::ITARN_SERV_WH& service, const DealDocumentOptions& options, std::ostream& out,
                    std::ostream& err);

}  // namespace ardvion::cli
