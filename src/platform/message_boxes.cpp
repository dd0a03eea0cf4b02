#include "platform/message_boxes.h"

#include "core/guarded.h"

#include <QMessageBox>

namespace ardvion::platform {

namespace {

// Texts come from the exchange and the system as they are: a "<" in them is a
// character, not markup that would swallow the words after it, and the trader
// can select and copy what a box says (an address, an error to pass on).
QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                 const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

class ModalMessageBoxes : public MessageBoxes {
public:
    void Inform(QWidget* parent, const QString& text, const QString& caption) override
    {
        Show(parent, QMessageBox::Information, caption, text, QMessageBox::Ok);
    }
    void Warn(QWidget* parent, const QString& text, const QString& caption) override
    {
        Show(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok);
    }
    void Error(QWidget* parent, const QString& text, const QString& caption) override
    {
        Show(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok);
    }
    bool Confirm(QWidget* parent, const QString& text, const QString& caption) override
    {
        return Show(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
};

ModalMessageBoxes modalBoxes;
MessageBoxes* installed = nullptr;

} // namespace

MessageBoxes& Messages()
{
    return installed ? *installed : modalBoxes;
}

void InstallMessageBoxes(MessageBoxes* boxes)
{
    installed = boxes;
}

void ReportFailures(QWidget* window, const std::function<void()>& handler,
                    const std::function<void()>& beforeReport)
{
    core::Guarded(handler, [&](const char* text) {
        if (beforeReport)
            beforeReport();
        Messages().Error(window, QString::fromUtf8(text));
    });
}

} // namespace ardvion::platform
