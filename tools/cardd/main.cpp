// ardvion-cardd: a stand-in for the identity-card signing service on the
// trader's machine. POST /sign_kta_cms with {"data": <Base64>} is answered
// {"error": 36864, "sig": <Base64 of a detached CMS signature of the decoded
// data>} by the test card's key, or with the refusal chosen by --answer.

#include "core/base64.h"
#include "core/date_time.h"
#include "core/version.h"
#include "serving/http_server.h"
#include "signature/id_card_client.h"
#include "signature/openssl_util.h"
#include "signature/simple_sign_verify.h"

#include <nlohmann/json.hpp>
#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

namespace ossl = ardvion::signature::ossl;

constexpr const char* Usage =
    "usage: ardvion-cardd --key PEM --cert PEM [--port PORT] [--answer sign|wrong-pin|no-card]\n"
    "  serves POST /sign_kta_cms on 127.0.0.1:PORT (default 8084; 0 picks a free port)\n"
    "  sign: signs with the card's key; wrong-pin: HTTP 400 with error 25538;\n"
    "  no-card: error 953 (no card in the reader)\n";

// The error codes sent in the JSON replies: a wrong PIN, no card, and a request that is malformed
// or too large.
constexpr int WrongPinCode = 25538;
constexpr int NoCardCode = 953;
constexpr int BadRequestCode = 901;
// A signature request carries a short text to sign; anything much larger is
// refused before it is read.
constexpr std::size_t MaxRequestBytes = 1024 * 1024;

// Reads the whole file as bytes. A missing file gives an empty string, which then fails the key or
// certificate check.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    // Returns 0 when the arguments ask only for the version or the help text.
    if (ardvion::core::AnswerVersionOrHelp(argc, argv, "ardvion-cardd", Usage))
        return 0;
    std::string keyFile, certificateFile, answer = "sign";
    int port = 8084;
    // Options are read as name-value pairs. An unknown name clears keyFile, so the check below
    // prints the usage.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--key")
            keyFile = argv[i + 1];
        else if (option == "--cert")
            certificateFile = argv[i + 1];
        else if (option == "--port")
            port = std::atoi(argv[i + 1]);
        else if (option == "--answer")
            answer = argv[i + 1];
        else
            keyFile.clear();
    }
    // An even argc means an option is missing its value.
    if (argc % 2 == 0 || keyFile.empty() || certificateFile.empty() || port < 0 || port > 65535 ||
        (answer != "sign" && answer != "wrong-pin" && answer != "no-card")) {
        std::cerr << Usage;
        return 2;
    }
    const std::string keyPem = ReadFile(keyFile);
    ossl::BioPtr keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    // Read without a passphrase callback, so only an unencrypted PEM key loads.
    const ossl::PKeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    const ossl::X509Ptr certificate = ossl::ReadCertificate(ReadFile(certificateFile));
    if (!key || !certificate) {
        std::cerr << "cannot read the card's key or certificate\n";
        return 1;
    }

    const auto json = [](int status, const nlohmann::json& body) {
        return ardvion::serving::HttpReply{status, "application/json; charset=utf-8", body.dump()};
    };
    // Wrong paths get 404. The scripted refusals are returned before the body is even parsed.
    const auto sign = [&](const ardvion::serving::HttpRequest& request) {
        if (request.method != "POST" || request.path != "/sign_kta_cms")
            return ardvion::serving::HttpReply{404, "text/plain", "not found"};
        if (answer == "wrong-pin")
            return json(400, {{"error", WrongPinCode}});
        if (answer == "no-card")
            return json(200, {{"error", NoCardCode}});
        // Parsing without exceptions gives a discarded value on bad JSON. That is not an object,
        // so the request gets 400 with BadRequestCode.
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        const auto data = body.is_object() && body.contains("data") && body["data"].is_string()
                              ? ardvion::core::DecodeBase64(body["data"].get<std::string>())
                              : std::nullopt;
        if (!data || data->empty())
            return json(400, {{"error", BadRequestCode}});
        // The card dates its signature by its own clock, in UTC.
        const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        const std::string signature = ardvion::signature::SignDetachedCms(
            key.get(), certificate.get(), *data, ardvion::core::DateTime::FromSysTime(now));
        return json(200, {{"error", ardvion::signature::IdCardSuccessCode},
                          {"sig", ardvion::core::EncodeBase64(signature)}});
    };
    ardvion::serving::ServerLimits limits;
    limits.maxBodyBytes = MaxRequestBytes;
    // Bodies over MaxRequestBytes get this fixed 413 reply instead of reaching sign.
    ardvion::serving::HttpServer server(limits, sign, json(413, {{"error", BadRequestCode}}));
    int bound = 0;
    try {
        // With port 0 the system picks a free port. Start returns the bound one, which is printed
        // so callers can find it.
        bound = server.Start(port);
    } catch (const std::exception&) {
        std::cerr << "cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    std::cout << "listening on 127.0.0.1:" << bound << " answering " << answer << std::endl;
    // Start has returned, so the main thread only waits here.
    for (;;)
        ::pause();  // serves until a signal ends the program
}
