#pragma once

#include "core/reference_data.h"

#include <string>
#include <vector>

// The client identification's rule: the branch list follows the chosen client.
namespace ardvion::entry {

// The branches of a client, in dictionary order, each with its ID_BRANCH.
struct BranchItems {
    std::vector<std::string> Names;
    std::vector<std::string> Ids;
    int Selected = -1;     // the first item, -1 when there is none
    bool Enabled = false;  // more than one branch to choose from
};

// The branch list of the chosen client; empty while none is chosen.
BranchItems BranchesOf(const core::ReferenceData& data, const core::Client* chosen);

// A client list item: CODE_CLIENT, "-", NAME_CLIENT.
std::string ClientItemText(const core::Client& client);

}  // namespace ardvion::entry
