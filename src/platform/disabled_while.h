#pragma once

#include <QWidget>

namespace ardvion::platform {

// Disables a control while an action it started runs, whatever way that ends.
class DisabledWhile {
public:
    explicit DisabledWhile(QWidget* control) : m_control(control) { m_control->setEnabled(false); }
    ~DisabledWhile() { m_control->setEnabled(true); }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* m_control;
};

}  // namespace ardvion::platform
