#pragma once

#include "login/login_exchanges.h"
#include "platform/background_attempt.h"
#include "service/failure_report.h"
#include "service/login_service.h"

#include <functional>
#include <string>

namespace ardvion::login {

// What a successful login hands to the dialog.
struct LoginResult {
    std::string SessionKey;
    int TraderID = 0;
    int FirmID = 0;
    int Role = 0;
};

// The exchange of one mode with the login service (see login_exchanges.h).
using LoginExchange = std::function<service::TAuthorizedUserData(service::ILogin&)>;

struct LoginCallbacks {
    std::function<void(const LoginResult&)> SendData;
    std::function<void(const service::FailureReport&)> SendError;
};

// The skeleton every login mode shares: on a thread of its own, a login-service
// client at the connection's address and proxy runs the exchange; the result,
// or the failure worded for the user (an HTTP status as its code), is posted to
// the dialog on the user-interface thread. Nothing is retried. An abandoned
// attempt stops its transfer and reports nothing.
void StartLoginThread(const platform::BackgroundAttempt& attempt, const LoginConnection& connection,
                      LoginExchange exchange, LoginCallbacks callbacks,
                      service::TransportSettings settings = {});

}  // namespace ardvion::login
