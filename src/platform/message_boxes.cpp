#include "platform/message_boxes.h"

#include "core/guarded.h"

#include <QMessageBox>

namespace ardvion::platform {

namespace {

class ModalMessageBoxes : public MessageBoxes {
public:
    void Inform(QWidget* parent, const QString& text) override
    {
        QMessageBox::information(parent, MessageCaption, text);
    }
    void Warn(QWidget* parent, const QString& text) override
    {
        QMessageBox::warning(parent, MessageCaption, text);
    }
    void Error(QWidget* parent, const QString& text) override
    {
        QMessageBox::critical(parent, MessageCaption, text);
    }
    bool Confirm(QWidget* parent, const QString& text) override
    {
        return QMessageBox::question(parent, MessageCaption, text, QMessageBox::Yes | QMessageBox::No) ==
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
