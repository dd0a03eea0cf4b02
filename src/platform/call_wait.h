#pragma once

#include "service/trading_service.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <string>
#include <type_traits>

namespace ardvion::platform {

// A trading call made by a handler keeps the shape the handlers rely on: call,
// wait, go on. The wait does not freeze the window, though: the call runs on a
// worker thread while the user-interface thread goes on painting. While it
// waits, what the user does to the windows (clicks, keys, wheel, closing) is
// dropped, and timers whose handlers call the exchange hold their ticks back
// (WhenNotWaiting), so no other handler that calls the exchange starts before
// the call has ended. After a short moment the cursor shows that the program
// is busy.

// True on the user-interface thread while a call is waited for.
bool WaitingForCall();

// Runs `call` on a worker thread and waits for it as described above; a
// failure it throws is thrown here. Off the user-interface thread `call` just runs.
void WaitForCall(const std::function<void()>& call);

// Runs `work` now, or, while a call is waited for, once no call is: from the
// event loop, and not at all once `context` is gone.
void WhenNotWaiting(QObject* context, std::function<void()> work);

// The trading service through WaitForCall: the one place every trading call of
// the windows goes through. Calls reach the service one at a time.
class WaitingTradingService : public service::ITARN_SERV_WH {
public:
    explicit WaitingTradingService(service::ITARN_SERV_WH& service) : m_service(service) {}

    service::TradingReply CallText(service::TradingOperation op, const std::string& request) override
    {
        return Wait([&] { return m_service.CallText(op, request); });
    }
    service::TradingReply CallCommand(service::TradingOperation op, const std::string& request) override
    {
        return Wait([&] { return m_service.CallCommand(op, request); });
    }
    service::SaleDemandsReply GetMetalSaleDemands(const std::string& request) override
    {
        return Wait([&] { return m_service.GetMetalSaleDemands(request); });
    }
    service::DealsPagesReply GetDealsPages(const std::string& request) override
    {
        return Wait([&] { return m_service.GetDealsPages(request); });
    }
    double GetTimeAsDouble() override
    {
        return Wait([&] { return m_service.GetTimeAsDouble(); });
    }
    service::TradingReply ResetInterface() override
    {
        return Wait([&] { return m_service.ResetInterface(); });
    }

private:
    template <class Call> std::invoke_result_t<Call> Wait(const Call& call)
    {
        std::invoke_result_t<Call> result{};
        WaitForCall([&] {
            const std::lock_guard lock(m_mutex);
            result = call();
        });
        return result;
    }

    service::ITARN_SERV_WH& m_service;
    std::mutex m_mutex;
};

} // namespace ardvion::platform
