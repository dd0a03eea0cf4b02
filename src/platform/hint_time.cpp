#include "platform/hint_time.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace ardvion::platform {

namespace {

int hintHidePause = 0;

// Shows a widget's hint for the application's hint time in place of Qt's own.
class HintFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || hintHidePause <= 0 || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty())
            return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, {},
                           hintHidePause);
        return true;
    }
};

} // namespace

int HintHidePause()
{
    return hintHidePause;
}

void SetHintHidePause(int milliseconds)
{
    // One filter for the application object of the moment.
    static QPointer<HintFilter> filter;
    if (!filter && qApp) {
        filter = new HintFilter(qApp);
        qApp->installEventFilter(filter);
    }
    hintHidePause = milliseconds;
}

HintHidePauseScope::HintHidePauseScope(int milliseconds) : m_previous(HintHidePause())
{
    SetHintHidePause(milliseconds);
}

HintHidePauseScope::~HintHidePauseScope()
{
    SetHintHidePause(m_previous);
}

} // namespace ardvion::platform
