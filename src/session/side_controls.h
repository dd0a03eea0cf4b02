#pragma once

#include "state/trader_side.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace ardvion::session {

// Controls that one rule shows, hides, enables or disables together. Tabs add
// theirs when they build them; a control destroyed meanwhile is skipped.
class ControlGroup {
public:
    void Add(QWidget* control) { m_controls.emplace_back(control); }
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);

private:
    std::vector<QPointer<QWidget>> m_controls;
};

// The controls that only a buyer or only a seller uses. Once the trader's side
// is known, the other side's controls are hidden and the side's own shown (some
// of them, such as the seller's "Встречные", are hidden by design). While the
// side is unknown the window keeps the controls of both sides as built.
class SideControls {
public:
    ControlGroup& Of(state::TraderSide side) { return side == state::TraderSide::Buyer ? m_buyer : m_seller; }
    void Apply(state::TraderSide side);

private:
    ControlGroup m_buyer;
    ControlGroup m_seller;
};

}  // namespace ardvion::session
