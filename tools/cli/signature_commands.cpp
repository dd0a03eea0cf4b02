/*
 * Implements the certificates and sign commands over the signature component. Both build the
 * component from the optional --crypto-server and --crypto-port, list the containers that carry a
 * certificate, and report failures on err. Signing reads the whole file and finds the container by
 * name, then has the component sign the file. It unwraps a crypto-service signature from Base64,
 * writes the DER bytes to --out or beside the file, and prints the signer certificate's name.
 */
#include "cli/signature_commands.h"

#include "core/values.h"
#include "signature/certificate_info.h"
#include "signature/simple_sign_verify.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace ardvion::cli {

namespace {

using signature::TSimpleSignVerify;

// Absent options read as empty.
std::string Option(const std::map<std::string, std::string>& options, const std::string& name)
{
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

TSimpleSignVerify Component(const std::map<std::string, std::string>& options)
{
    TSimpleSignVerify component;
    // The component's own server and port stay unless an option overrides them; the port text is
    // read through core::ReadInt.
    if (const std::string server = Option(options, "crypto-server"); !server.empty())
        component.CryptoServer = server;
    if (const std::string port = Option(options, "crypto-port"); !port.empty())
        component.CryptoPort = core::ReadInt(port, -1);
    return component;
}

}  // namespace

int ListCertificates(const std::map<std::string, std::string>& options, std::ostream& out, std::ostream& err)
{
    try {
        TSimpleSignVerify component = Component(options);
        // One tab-separated line per container with a certificate. Any exception ends the listing
        // with exit 1.
        for (const auto& item : component.GetContainerList(signature::TSignContainerList::coListWithCert))
            out << item.Info.FContainerName << '\t' << item.Info.FProviderType << '\t' << item.Info.FProviderName
                << '\t' << item.Info.FFQCN << '\n';
        return 0;
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }
}

int SignFile(const std::map<std::string, std::string>& options, const std::vector<std::string>& words,
             std::ostream& out, std::ostream& err)
{
    const std::string containerName = Option(options, "container");
    // Requires --container and exactly one file to sign.
    if (containerName.empty() || words.size() != 1) {
        err << "usage: ardvion-cli sign --container NAME [--password P] [--time T] [--out FILE] FILE\n";
        return 2;
    }
    std::ifstream in(words.front(), std::ios::binary);
    if (!in) {
        err << "Файл " << words.front() << " не найден\n";
        return 2;
    }
    // The whole file is read as raw bytes, unchanged.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        core::DateTime signingTime;
        // Without --time the signing time stays default-constructed. With it, the text is parsed
        // year first, and a parse failure throws and exits 1.
        if (const std::string time = Option(options, "time"); !time.empty())
            signingTime = signature::ParseCryptoServiceTime(time, signature::DatePattern::YearMonthDay);

        TSimpleSignVerify component = Component(options);
        const auto list = component.GetContainerList(signature::TSignContainerList::coListWithCert);
        const auto chosen = std::find_if(list.begin(), list.end(), [&](const signature::TContainerListItem& item) {
            // Matches either the list item's name or its container name, taking the first hit.
            return item.Name == containerName || item.Info.FContainerName == containerName;
        });
        if (chosen == list.end()) {
            err << "Контейнер «" << containerName << "» не найден\n";
            return 1;
        }
        std::string signed_;
        signature::TCertInfo certificate;
        // The component fills the signature bytes and the signer's certificate; any exception it
        // throws exits 1.
        component.SignByCont(chosen->Info, Option(options, "password"), text, signed_, &certificate, signingTime);
        // The crypto service hands its signature over as Base64 text.
        if (chosen->Info.FProviderType == signature::CryptoServiceProviderType &&
            !TSimpleSignVerify::DecodeMIME(signed_, signed_)) {
            err << "Подпись службы криптографии не в Base64\n";
            return 1;
        }
        std::string target = Option(options, "out");
        if (target.empty())
            target = words.front() + ".p7s";
        // Truncates any existing target. If the file can't be opened, the stream is already
        // failed, so the flush check below reports that too.
        std::ofstream file(target, std::ios::binary | std::ios::trunc);
        file.write(signed_.data(), static_cast<std::streamsize>(signed_.size()));
        if (!file.flush()) {
            err << "Не удалось записать " << target << '\n';
            return 1;
        }
        out << certificate.CertName << '\n';
        return 0;
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }
}

}  // namespace ardvion::cli
