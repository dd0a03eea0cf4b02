#pragma once

#include "platform/wait_window.h"

namespace ardvion::directory {

// Shown while the update service is asked.
class TfmUpdateSplash : public platform::WaitWindow {
public:
    explicit TfmUpdateSplash(QWidget* parent = nullptr)
        : WaitWindow(QString::fromUtf8("Ожидайте, идет проверка обновлений..."), parent)
    {
        setObjectName("fmUpdateSplash");
    }
};

} // namespace ardvion::directory
