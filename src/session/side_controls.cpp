/*
 * Shows one side's control group and hides the other's, skipping controls already destroyed.
 * Hiding comes before showing, so a control placed in both groups ends up visible.
 */
#include "session/side_controls.h"

namespace ardvion::session {

void ControlGroup::SetVisible(bool visible)
{
    for (const auto& control : m_controls)
        if (control)
            control->setVisible(visible);
}

void ControlGroup::SetEnabled(bool enabled)
{
    for (const auto& control : m_controls)
        if (control)
            control->setEnabled(enabled);
}

void SideControls::Apply(state::TraderSide side)
{
    const state::TraderSide other = side == state::TraderSide::Buyer ? state::TraderSide::Seller : state::TraderSide::Buyer;
    Of(other).SetVisible(false);
    Of(side).SetVisible(true);
}

}  // namespace ardvion::session
