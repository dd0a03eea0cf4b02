#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ardvion::platform {

inline constexpr const char* MessageCaption = "Ardvion";

// The program's message boxes, captioned "Ardvion" unless a window names its
// own caption. Windows ask through this interface so that tests can answer in
// place of a user.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A plain notice with an OK button.
    virtual void Inform(QWidget* parent, const QString& text, const QString& caption = MessageCaption) = 0;
    virtual void Warn(QWidget* parent, const QString& text, const QString& caption = MessageCaption) = 0;
    virtual void Error(QWidget* parent, const QString& text, const QString& caption = MessageCaption) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text, const QString& caption = MessageCaption) = 0;
};

// The boxes in use: real modal message boxes unless a test installed others.
MessageBoxes& Messages();
// Installs `boxes` (not owned) in place of the real ones; nullptr restores them.
void InstallMessageBoxes(MessageBoxes* boxes);

// Runs a handler of `window`; a failure that passes through it (a service fault,
// a failed exchange) is shown in an error box with its text, as the program's
// default error report does. `beforeReport`, when given, runs first, so that the
// window shows its data as they now stand behind the box.
void ReportFailures(QWidget* window, const std::function<void()>& handler,
                    const std::function<void()>& beforeReport = {});

} // namespace ardvion::platform
