/*
 * Runs the login as start-up asks for it. It clears the results in the login properties, refuses
 * with a message when the connection address or the application identifier is missing, and
 * otherwise shows the login dialog built from those properties. After an accepted dialog it copies
 * the session key, trader, firm and role back.
 */
#include "login/client_login.h"

#include "core/version.h"
#include "login/client_login_dialog.h"
#include "platform/message_boxes.h"

namespace ardvion::login {

TClientLogin::TClientLogin(std::shared_ptr<CertificateListing> certificates, std::shared_ptr<Signer> signer)
    : m_certificates(std::move(certificates)), m_signer(std::move(signer))
{
}

bool TClientLogin::Execute(startup::LoginProperties& properties)
{
    // Cleared first, so that every false return leaves the results empty and zero.
    properties.SessionKey.clear();
    properties.TraderID = 0;
    properties.FirmID = 0;
    properties.Role = 0;
    if (properties.LoginURL.empty()) {
        platform::Messages().Inform(nullptr, QString::fromUtf8("Не задан путь подключения"),
                                    QString::fromStdString(properties.Caption));
        return false;
    }
    if (properties.SoftwareID.empty()) {
        platform::Messages().Inform(nullptr, QString::fromUtf8("Не задан идентификатор приложения"),
                                    QString::fromStdString(properties.Caption));
        return false;
    }

    // The proxy and CA file pass on as set; the version sent is the program's file version.
    const LoginConnection connection{
        properties.SoftwareID,
        std::string(core::FileVersion()),
        properties.LoginURL,
        {properties.Proxy.Server, properties.Proxy.User, properties.Proxy.Password},
        properties.CAFile};
    TfmClientLogin dialog(connection, m_certificates, m_signer);
    dialog.setWindowTitle(QString::fromStdString(properties.Caption));
    // A cancelled or closed dialog returns false with the results still cleared.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const LoginResult& result = dialog.Result();
    properties.SessionKey = result.SessionKey;
    properties.TraderID = result.TraderID;
    properties.FirmID = result.FirmID;
    properties.Role = result.Role;
    return true;
}

}  // namespace ardvion::login
