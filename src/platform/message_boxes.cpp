#include "platform/message_boxes.h"

#include "core/guarded.h"

#include <QMessageBox>

namespace ardvion::platform {

namespace {

class ModalMessageBoxes : public MessageBoxes {
public:
    void Inform(QWidget* parent, const QString& text, const QString& caption) override
    {
        QMessageBox::information(parent, caption, text);
    }
    void Warn(QWidget* parent, const QString& text, const QString& caption) override
    {
        QMessageBox::warning(parent, caption, text);
    }
    void Error(QWidget* parent, const QString& text, const QString& caption) override
    {
        QMessageBox::critical(parent, caption, text);
    }
    bool Confirm(QWidget* parent, const QString& text, const QString& caption) override
    {
        return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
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
