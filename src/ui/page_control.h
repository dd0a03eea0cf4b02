#pragma once

#include <QColor>
#include <QTabBar>
#include <QTabWidget>

#include <map>
#include <optional>

namespace ardvion::ui {

// A tab bar whose tabs may carry a colour of their own (a tab that wants
// attention); the others keep the style's colour.
class ColouredTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    void SetTabColour(int index, std::optional<QColor> colour);
    std::optional<QColor> TabColour(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<int, QColor> m_colours;
};

// The main window's page control.
class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget* parent = nullptr);
    ColouredTabBar& Tabs() const { return *m_tabs; }

private:
    ColouredTabBar* m_tabs;
};

}  // namespace ardvion::ui
