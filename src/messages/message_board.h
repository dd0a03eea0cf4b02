#pragma once

#include "startup/components.h"
#include "service/http_transport.h"

#include <string>
#include <string_view>

namespace ardvion::messages {

// Whether the notice service's answer holds any notice: not when it is blank.
bool HasNotices(std::string_view response);
// The notices as the board shows them: one per line of the answer, an empty
// line between two of them.
std::string NoticesText(std::string_view response);

// The notice board shown after login: fetches the exchange's notices while a
// waiting window is up and shows them in a read-only dialog. Whatever happens,
// it returns once its windows are closed.
class TMessageBoard : public startup::MessageBoard {
public:
    explicit TMessageBoard(service::TransportSettings settings = {});

    static constexpr std::string_view About = "VELT MessageBoard v1.01";

    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string caption) { m_caption = std::move(caption); }
    // Why the last Execute asked nothing: a missing address or identifier.
    const std::string& ErrorMessage() const { return m_errorMessage; }

    void Execute(const startup::MessageBoardProperties& properties) override;

private:
    service::TransportSettings m_settings;
    std::string m_caption = "Доска объявлений";
    std::string m_errorMessage;
};

}  // namespace ardvion::messages
