/*
 * Runs one login as a background attempt. A login client built from the connection runs the mode's
 * exchange, and the authorised user becomes the LoginResult given to SendData, while a failure
 * goes to SendError.
 */
#include "login/login_thread.h"

#include "platform/background_attempt.h"

namespace ardvion::login {

void StartLoginThread(const platform::BackgroundAttempt& attempt, const LoginConnection& connection,
                      LoginExchange exchange, LoginCallbacks callbacks, service::TransportSettings settings)
{
    // The connection's proxy and CA file replace whatever the passed settings held.
    settings.proxy = connection.Proxy;
    settings.extraCaFile = connection.CAFile;
    attempt.Run<LoginResult>(
        [connection, exchange = std::move(exchange),
         settings = std::move(settings)](const platform::BackgroundAttempt& self) {
            service::LoginClient client(settings);
            client.SetLoginURL(connection.LoginURL);
            client.SetCancellationToken(self.Token());
            const service::TAuthorizedUserData user = exchange(client);
            return LoginResult{user.SessionKey, user.IDTrader, user.IDFirm, user.IDRole};
        },
        std::move(callbacks.SendData), std::move(callbacks.SendError));
}

}  // namespace ardvion::login
