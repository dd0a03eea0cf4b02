#pragma once

#include "platform/message_boxes.h"

#include <QString>

#include <deque>
#include <string>
#include <vector>

namespace ardvion::test_support {

// Stands in for the user at message boxes: records every box and answers
// questions from a queue (No when it is empty). Installed for its lifetime.
class RecordedMessages : public platform::MessageBoxes {
public:
    struct Box {
        std::string kind; // "inform", "warn", "error" or "confirm"
        std::string text;
        std::string caption;
    };
    std::vector<Box> boxes;
    std::deque<bool> answers;

    RecordedMessages() { platform::InstallMessageBoxes(this); }
    ~RecordedMessages() override { platform::InstallMessageBoxes(nullptr); }

    void Inform(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({"inform", text.toStdString(), caption.toStdString()});
    }
    void Warn(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({"warn", text.toStdString(), caption.toStdString()});
    }
    void Error(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({"error", text.toStdString(), caption.toStdString()});
    }
    bool Confirm(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({"confirm", text.toStdString(), caption.toStdString()});
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace ardvion::test_support
