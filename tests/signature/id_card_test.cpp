// The identity-card client against a local HTTP peer answering each case, and
// against ardvion-cardd.

#include "service/errors.h"
#include "signature/id_card_client.h"
#include "signature/openssl_util.h"
#include "signature/simple_sign_verify.h"
#include "http_test_support.h"
#include "signature_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ardvion::signature {
namespace {

using service::test_support::LoopbackServer;

// One row of the table: the HTTP status and body the local peer replies with, and the text the
// client call must end in, whether it is returned or thrown.
struct Answer {
    int status;
    std::string body;
    std::string outcome;  // the signature, or the text of the failure
};

TEST(IdCardClient, AnswersBecomeTheSignatureOrTheCodesText)
{
    // The rows show that the error code counts the same as a number or as a numeric string, that a
    // 400 body is still read for its code, that a missing or empty code and a body that is not a
    // JSON object fall into fixed failure texts, and that a non-numeric string code is quoted in
    // its own text.
    const std::vector<Answer> answers = {
        {200, R"({"error":36864,"sig":"MIIB+signature=="})", "MIIB+signature=="},
        {200, R"({"error":"36864","sig":"QUJD"})", "QUJD"},
        {400, R"({"error":931})", "Некорректный пароль"},
        {400, R"({"error":"931"})", "Некорректный пароль"},
        {200, R"({"error":25538})", "Неверный PIN 1"},
        {200, R"({"error":-1})", "Неверный PIN 2"},
        {200, R"({"error":903})", "ЭЦП вычислена позже, чем 300\u00A0с"},
        {200, R"({"error":214})", "Цепочка СОК не прошла проверку"},
        {200, R"({"error":36864})", "Не удалось получить выработанную подпись"},
        {200, R"({"sig":"QUJD"})", "Неизвестная ошибка, код -99"},
        {200, R"({"error":""})", "Неизвестная ошибка, код -99"},
        {200, R"({"error":4711})", "Неизвестная ошибка, код 4711"},
        {200, "<html>not json</html>", "Не удалось получить выработанную подпись"},
        {200, R"(["error", 36864])", "Не удалось получить выработанную подпись"},
        {200, R"({"error":"девять"})", "«девять» не является целым числом"},
    };
    for (const auto& answer : answers) {
        // Labels any failure with the body, so the failing row can be told apart.
        SCOPED_TRACE(answer.body);
        // A fresh server for each row, so the captured request and content type belong to that row
        // alone.
        LoopbackServer server;
        std::string request, contentType;
        // The handler writes into locals captured by reference, so the checks below see the
        // request exactly as the client sent it.
        server.Routes().Post("/sign_kta_cms", [&](const httplib::Request& in, httplib::Response& out) {
            request = in.body;
            contentType = in.get_header_value("Content-Type");
            out.status = answer.status;
            out.set_content(answer.body, "application/json");
        });
        server.Start();
        std::string outcome;
        // A returned signature and a thrown failure both end up in one string, so a single
        // expectation covers both paths.
        try {
            outcome = TIDCardOperation(server.Url("/sign_kta_cms")).SignStringIdCard("VEstMQ==");
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, answer.outcome);
        // The argument must be passed on unchanged inside a JSON object under "data", with UTF-8
        // named in the content type.
        EXPECT_EQ(request, R"({"data":"VEstMQ=="})");
        EXPECT_EQ(contentType, "application/json; charset=utf-8");
    }
}

// A 500 with the same body that gives a code text under 400 is not read for its code; it surfaces
// as a TransportError carrying the status.
TEST(IdCardClient, TransportFailuresAndOtherHttpErrorsComeThroughAsTheTransportSays)
{
    LoopbackServer server;
    server.Routes().Post("/sign_kta_cms", [](const httplib::Request&, httplib::Response& out) {
        out.status = 500;
        out.set_content(R"({"error":931})", "application/json");
    });
    server.Start();
    try {
        TIDCardOperation(server.Url("/sign_kta_cms")).SignStringIdCard("QQ==");
        // ADD_FAILURE does not leave the test, so it marks only the case where the call returned
        // instead of throwing.
        ADD_FAILURE() << "no failure";
    } catch (const service::TransportError& error) {
        EXPECT_EQ(error.HttpStatus(), 500);
    }
    // Builds a URL on a port reported as unused, so the connection is refused rather than
    // answered.
    const std::string stopped =
        "http://127.0.0.1:" + std::to_string(service::test_support::UnusedLoopbackPort()) + "/sign_kta_cms";
    try {
        TIDCardOperation(stopped).SignStringIdCard("QQ==");
        ADD_FAILURE() << "no failure";
    } catch (const service::TransportError& error) {
        EXPECT_EQ(error.Failure(), service::TransportFailure::CouldNotConnect);
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

TEST(IdCardClient, TheCardServiceStandInSignsTheDecodedDataOrRefusesAsTold)
{
    using namespace test_support;
    const auto card = SharedTestIdentities() / "card";
    // Port 0 lets the program pick its own port; ListeningProgram reads it back from the program's
    // greeting.
    const std::vector<std::string> cardFiles = {"--key", (card / "key.pem").string(), "--cert",
                                                (card / "cert.pem").string(), "--port", "0"};
    TSimpleSignVerify component;
    std::string encoded;
    int providerType = 0;
    {
        // The program lives only for this block, and its destructor kills it after both calls.
        ListeningProgram cardd(ARDVION_CARDD, cardFiles);
        component.IdCardReaderURL = "http://127.0.0.1:" + std::to_string(cardd.Port()) + "/sign_kta_cms";
        // An empty text must be refused with runtime_error; encoded and providerType are reused by
        // the next call.
        EXPECT_THROW(component.SignByIDCard("", encoded, {}, providerType), std::runtime_error);
        component.SignByIDCard("TK-77", encoded, {}, providerType);
    }
    // SignByIDCard sets providerType as well as the signature; the test expects 424.
    EXPECT_EQ(providerType, 424);
    std::string der;
    // The answer is MIME text, and decoding it gives the DER bytes of a CMS ContentInfo.
    ASSERT_TRUE(TSimpleSignVerify::DecodeMIME(encoded, der));
    // d2i_CMS_ContentInfo moves the pointer it is given, so a copy is passed and der itself stays
    // untouched.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    ossl::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(der.size())));
    ASSERT_TRUE(cms);
    // The signature is detached: the five bytes of "TK-77" are supplied as content, CMS_BINARY
    // keeps them from any line-ending change, and CMS_NO_SIGNER_CERT_VERIFY checks the signature
    // without checking the card certificate's chain.
    ossl::BioPtr content(BIO_new_mem_buf("TK-77", 5));
    EXPECT_EQ(CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY), 1);

    // Each refusal mode of the program, chosen with --answer, must reach the caller as the
    // exception text beside it.
    for (const auto& [answer, text] : std::vector<std::pair<std::string, std::string>>{
             {"wrong-pin", "Неверный PIN 1"}, {"no-card", "Идентификационная карта (КТА) не подключена"}}) {
        // Works on a copy, so the --answer option does not carry over into the next round.
        std::vector<std::string> args = cardFiles;
        args.insert(args.end(), {"--answer", answer});
        ListeningProgram cardd(ARDVION_CARDD, args);
        component.IdCardReaderURL = "http://127.0.0.1:" + std::to_string(cardd.Port()) + "/sign_kta_cms";
        try {
            component.SignByIDCard("TK-77", encoded, {}, providerType);
            ADD_FAILURE() << answer;
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), text);
        }
    }
}

}  // namespace
}  // namespace ardvion::signature
