/*
 * Every signature request to this signer throws std::runtime_error carrying SignerUnavailableText,
 * so signature and ID-card logins fail showing that text.
 */
#include "login/signer.h"

#include <stdexcept>

namespace ardvion::login {

std::string UnavailableSigner::SignByContainer(const CertificateEntry&, const std::string&, std::string_view,
                                               double)
{
    throw std::runtime_error(SignerUnavailableText);
}

std::string UnavailableSigner::SignByIDCard(std::string_view, double)
{
    throw std::runtime_error(SignerUnavailableText);
}

}  // namespace ardvion::login
