/*
 * Performs one password login through the login service and prints the resulting session key,
 * trader, firm and role. The connection description carries the software identifier, this
 * program's file version, the login address, the proxy and the extra CA file. Any exception,
 * whether a refusal or a transport failure, becomes the failure report and exit status 1.
 */
#include "cli/login_command.h"

#include "core/trim.h"
#include "core/version.h"
#include "login/login_exchanges.h"
#include "service/failure_report.h"
#include "service/login_service.h"

#include <ostream>

namespace ardvion::cli {

int RunLogin(const LoginOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        service::LoginClient client(options.transport);
        client.SetLoginURL(options.url);
        const login::LoginConnection connection{options.softwareID, std::string(core::FileVersion()),
                                                options.url, options.transport.proxy,
                                                options.transport.extraCaFile};
        const service::TAuthorizedUserData user =
            login::PasswordLogin(client, connection, std::string(core::Trim(options.user)), options.password);
        out << "SessionKey\t" << user.SessionKey << "\nTraderID\t" << user.IDTrader << "\nFirmID\t"
            << user.IDFirm << "\nRole\t" << user.IDRole << "\n";
        return 0;
    } catch (const std::exception& error) {
        err << service::ReportOf(error).Message() << "\n";
        return 1;
    }
}

}  // namespace ardvion::cli
