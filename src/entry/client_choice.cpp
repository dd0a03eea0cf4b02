/*
 * Filters the dictionary's branches down to those whose client code matches the chosen client, and
 * formats client list items.
 */
#include "entry/client_choice.h"

namespace ardvion::entry {

BranchItems BranchesOf(const core::ReferenceData& data, const core::Client* chosen)
{
    BranchItems items;
    if (!chosen)
        return items;
    for (const core::Branch& branch : data.Branches) {
        if (branch.ClientCode != chosen->Code)
            continue;
        items.Names.push_back(branch.Name);
        items.Ids.push_back(branch.Id);
    }
    if (!items.Names.empty())
        items.Selected = 0;
    // One matching branch is preselected but leaves the list disabled; two or more enable it.
    items.Enabled = items.Names.size() > 1;
    return items;
}

std::string ClientItemText(const core::Client& client)
{
    return client.Code + "-" + client.Name;
}

}  // namespace ardvion::entry
