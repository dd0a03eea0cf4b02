#pragma once

namespace ardvion::platform {

// How long a hint (tool tip) stays up, application-wide, in milliseconds; 0
// leaves it to Qt, which keeps it up a time that grows with the text.
int HintHidePause();
// Applies to every widget's hint from now on.
void SetHintHidePause(int milliseconds);

// Sets the hint time for its lifetime and restores the previous one after.
class HintHidePauseScope {
public:
    explicit HintHidePauseScope(int milliseconds);
    ~HintHidePauseScope();
    HintHidePauseScope(const HintHidePauseScope&) = delete;
    HintHidePauseScope& operator=(const HintHidePauseScope&) = delete;

private:
    int m_previous;
};

} // namespace ardvion::platform
