// The crypto service's client against a raw TCP peer that answers with the
// bytes each case gives, so that every framing fault can be shown.

#include "core/cp1251.h"
#include "signature/certificate_info.h"
#include "signature/crypto_service_client.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ardvion::signature {
namespace {

// Builds one package: a code byte, the XML length as four little-endian bytes, then the XML.
// Frame(97, "abc") gives 0x61, 03 00 00 00, "abc". Passing length makes the header disagree with
// the body, which produces framing faults.
std::string Frame(std::uint8_t code, const std::string& xml, std::optional<std::uint32_t> length = std::nullopt)
{
    const std::uint32_t size = length.value_or(static_cast<std::uint32_t>(xml.size()));
    std::string package(1, static_cast<char>(code));
    for (int i = 0; i < 4; ++i)
        package += static_cast<char>((size >> (8 * i)) & 0xFF);
    return package + xml;
}

// Accepts connections on a loopback port, reads each request package whole,
// notes it and answers with `answer` (nothing at all when `silent`).
class RawPeer {
public:
    // Binding with a zeroed port lets the kernel choose a free loopback port, which getsockname
    // then reads back. The serving thread starts only after m_port is known.
    explicit RawPeer(std::string answer, bool silent = false) : m_answer(std::move(answer)), m_silent(silent)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 8);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // shutdown makes the accept blocked in Serve fail, so Serve returns and join does not hang.
    // m_stopping covers the moment between two connections.
    ~RawPeer()
    {
        m_stopping = true;
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }

    // The third value is fixed at 5. The fourth is the receive timeout, which the silent-peer test
    // lowers to 1.
    CryptoServiceAddress Address(int receiveTimeout = 5) const { return {"127.0.0.1", m_port, 5, receiveTimeout}; }
    const std::vector<std::string>& Requests() const { return m_requests; }

private:
    // Serves one request per connection, then loops for the next. A header shorter than five bytes
    // is not recorded, but the answer is still sent.
    void Serve()
    {
        while (!m_stopping) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string request(5, '\0');
            if (recv(connection, request.data(), 5, MSG_WAITALL) == 5) {
                const auto* header = reinterpret_cast<const unsigned char*>(request.data());
                // Reads the length little-endian, the same layout that Frame writes.
                const std::uint32_t length = header[1] | (header[2] << 8) | (header[3] << 16) | (header[4] << 24);
                std::string xml(length, '\0');
                recv(connection, xml.data(), length, MSG_WAITALL);
                m_requests.push_back(request + xml);
            }
            if (m_silent) {
                char byte;
                // Blocks until the client closes, so only the client's receive timeout ends the
                // exchange.
                recv(connection, &byte, 1, 0);  // until the client gives up
            } else {
                send(connection, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            }
            close(connection);
        }
    }

    std::string m_answer;
    bool m_silent;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    // Each recorded request is the full package, header included. That is why tests take substr(5)
    // for the XML and [0] for the code.
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

constexpr const char* Declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// ValidAmount is passed as separate text, so tests can announce more or fewer certificates than
// the body holds.
std::string ListAnswer(const std::string& certificates, const std::string& amount)
{
    return std::string(Declaration) + R"(<OperationResponse Type="privateKeysEnumeration"><Certificates ValidAmount=")" +
           amount + R"(">)" + certificates + "</Certificates></OperationResponse>";
}

constexpr const char* SellerCertificate =
    R"(<Certificate><CertificateValidity><NotBefore>2024-03-05T09:07:03Z</NotBefore>)"
    R"(<NotAfter>2029-3-4T9:7:3Z</NotAfter></CertificateValidity>)"
    R"(<Subject><Attribute OID="2.5.4.3">Петров Андрей</Attribute><Attribute oid="2.5.4.10">ООО Сталь</Attribute></Subject>)"
    R"(<Issuer><Attribute Oid="2.5.4.3">Учебный УЦ</Attribute></Issuer>)"
    R"(<Extensions><Extension Oid="2.5.29.14">0DD79A</Extension></Extensions></Certificate>)";

TEST(CryptoServiceRequests, PackagesCarryTheXmlLengthAndTheDocumentsInOrder)
{
    TRequestsCreatorForCS list;
    list.CreateBufForSignCertificateList();
    TRequestsCreatorForCS sign;
    // March, 9:07:03: single digits on the wire; the password arrives in Windows-1251.
    const auto time = core::DateTime::FromFields({2024, 3, 5, 9, 7, 3, 0});
    sign.CreateBufForSignString("0DD79A", core::Utf8ToCp1251("пароль"), "VEstMQ==", *time);

    // Both kinds of package share one framing: five header bytes, the code first, then the XML's
    // length in little-endian order.
    for (const auto* request : {&list, &sign}) {
        const std::string package = request->BufferForPackage();
        ASSERT_EQ(package.size(), request->Xml().size() + 5);
        EXPECT_EQ(static_cast<std::uint8_t>(package[0]), request->Code());
        const auto* header = reinterpret_cast<const unsigned char*>(package.data());
        EXPECT_EQ(header[1] | (header[2] << 8) | (header[3] << 16) | (header[4] << 24), request->Xml().size());
        EXPECT_TRUE(request->Xml().starts_with(Declaration)) << request->Xml();
    }
    EXPECT_EQ(list.Code(), 97);
    EXPECT_EQ(list.Xml(), std::string(Declaration) +
                              R"(<OperationRequest Type="privateKeysEnumeration"><KeyUsageMask>0x80</KeyUsageMask>)"
                              R"(<Restrictions>valid</Restrictions><ReturnCertType>xml</ReturnCertType></OperationRequest>)");
    // The password was passed in Windows-1251, yet the expected XML holds it as UTF-8, so the
    // request builder converts it back.
    EXPECT_EQ(sign.Code(), 98);
    EXPECT_EQ(sign.Xml(), std::string(Declaration) +
                              R"(<OperationRequest Type="sign"><CertificateId>0DD79A</CertificateId>)"
                              R"(<Password>пароль</Password><SigningTime>2024-3-5T9:7:3Z</SigningTime>)"
                              R"(<Content>VEstMQ==</Content><ReturnCertType>xml</ReturnCertType></OperationRequest>)");
}

TEST(CryptoServiceRequests, SigningTimesOutsideTheServicesYearsAreClamped)
{
    // Times before 2000-01-01 00:00:00 are raised to it, and times after 2127-12-31 23:59:59 are
    // lowered to it. Milliseconds are dropped, as the 999 case shows. No field is zero-padded, so
    // 14:30:05 becomes 14:30:5.
    const std::vector<std::pair<core::CalendarFields, std::string>> cases = {
        {{1999, 12, 31, 23, 59, 59, 0}, "2000-1-1T0:0:0Z"},
        {{2000, 1, 1, 0, 0, 0, 0}, "2000-1-1T0:0:0Z"},
        {{2127, 12, 31, 23, 59, 59, 999}, "2127-12-31T23:59:59Z"},
        {{2128, 1, 1, 0, 0, 0, 0}, "2127-12-31T23:59:59Z"},
        {{2200, 6, 1, 12, 0, 0, 0}, "2127-12-31T23:59:59Z"},
        {{2024, 11, 25, 14, 30, 5, 0}, "2024-11-25T14:30:5Z"},
    };
    for (const auto& [fields, text] : cases)
        EXPECT_EQ(FormatCryptoServiceTime(*core::DateTime::FromFields(fields)), text);
}

TEST(CryptoServiceTimes, AreReadInTheirDatePattern)
{
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return *core::DateTime::FromFields({y, mo, d, h, mi, s, 0});
    };
    // The year-month-day pattern accepts padded and unpadded numbers and an absent time. The
    // day-month-year pattern reads 05-03-2024 as 5 March, with a time of hours and minutes only.
    EXPECT_EQ(ParseCryptoServiceTime("2024-03-05T09:07:03Z", DatePattern::YearMonthDay), at(2024, 3, 5, 9, 7, 3));
    EXPECT_EQ(ParseCryptoServiceTime("2024-3-5", DatePattern::YearMonthDay), at(2024, 3, 5));
    EXPECT_EQ(ParseCryptoServiceTime("05-03-2024T10:00", DatePattern::DayMonthYear), at(2024, 3, 5, 10));
    // Empty text gives a null time instead of an exception.
    EXPECT_TRUE(ParseCryptoServiceTime("", DatePattern::YearMonthDay).IsNull());
    // Month 13, a word, a missing day, hour 25 and a non-numeric time each throw
    // std::invalid_argument.
    for (const char* bad : {"2024-13-01", "вчера", "2024-03", "2024-03-05T25:00:00Z", "2024-03-05TZZ"})
        EXPECT_THROW(ParseCryptoServiceTime(bad, DatePattern::YearMonthDay), std::invalid_argument) << bad;
}

TEST(CryptoServiceAnswers, FramingAndErrorChecksGiveTheirTexts)
{
    const std::string good = ListAnswer(SellerCertificate, "1");
    // Valid XML whose only fault is the missing declaration line.
    const std::string withoutDeclaration = R"(<OperationResponse Type="x"><Certificates ValidAmount="0"/></OperationResponse>)";
    // The framing faults share one text: a zero length before a body, another request's code, a
    // connection closed after 40 bytes, and lengths above MaxAnswerBytes. A missing declaration, a
    // wrong root and a missing Type each have their own text. Code 96 with errorReport returns the
    // service's own error, trimmed of tab and line feed, whether it sits in an Error child or
    // directly in the element. The remaining cases are a missing Certificates, a missing
    // ValidAmount, unparsable XML and an unreadable NotBefore.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Frame(97, good, 0), "НЕ удалось получить пакет от CryptoServise"},
        {Frame(98, good), "НЕ удалось получить пакет от CryptoServise"},  // another request's code
        {Frame(97, good).substr(0, 40), "НЕ удалось получить пакет от CryptoServise"},  // closed early
        {Frame(97, "", MaxAnswerBytes + 1), "НЕ удалось получить пакет от CryptoServise"},
        {Frame(97, "", 0xFFFFFFFF), "НЕ удалось получить пакет от CryptoServise"},
        {Frame(97, withoutDeclaration), "НЕ удалось получить корневой элемент из xml: "},
        {Frame(97, std::string(Declaration) + "<Answer Type=\"x\"/>"), "НЕ удалось найти тэг: OperationResponse"},
        {Frame(97, std::string(Declaration) + "<OperationResponse/>"), "НЕ удалось определить тип ответа от CryptoService"},
        {Frame(96, std::string(Declaration) + R"(<OperationResponse Type="errorReport"><Error>	Нет ключа
</Error></OperationResponse>)"),
         "Нет ключа"},
        {Frame(96, std::string(Declaration) + R"(<OperationResponse Type="errorReport">Ключ занят</OperationResponse>)"),
         "Ключ занят"},
        {Frame(96, std::string(Declaration) + R"(<OperationResponse Type="errorReport"/>)"),
         "НЕ удалось прочесть ошибку от CryptoService"},
        {Frame(97, std::string(Declaration) + R"(<OperationResponse Type="x"/>)"), "НЕ удалось найти тэг: Certificates"},
        {Frame(97, std::string(Declaration) + R"(<OperationResponse Type="x"><Certificates/></OperationResponse>)"),
         "НЕ удалось найти aтрибут: ValidAmountв тэге: Certificates"},
        {Frame(97, std::string(Declaration) + "<OperationResponse"), "Ошибка при получении списка сертификатов из xml-буфера. "},
        {Frame(97, ListAnswer(R"(<Certificate><CertificateValidity><NotBefore>никогда</NotBefore></CertificateValidity></Certificate>)", "1")),
         "Ошибка при заполнении списка сертификатов"},
    };
    // Each case gets a fresh peer. A failure leaves certificates empty, with no partial entries.
    for (const auto& [answer, text] : cases) {
        RawPeer peer(answer);
        std::vector<TCertificateInfo> certificates;
        std::string error;
        EXPECT_FALSE(CryptoServiceGetCertificateList(certificates, error, peer.Address())) << text;
        EXPECT_EQ(error, text);
        EXPECT_TRUE(certificates.empty());
    }
}

TEST(CryptoServiceAnswers, CertificateListsAcceptCode96AndHoldOnlyWhatIsThere)
{
    // A list answer is accepted with code 96 as well as 97, and elements other than Certificate
    // are skipped. The count is the smaller of ValidAmount and the number of Certificate elements:
    // 2 and 2 give 2, 1 and 2 give 1, 5 and 1 give 1.
    const std::vector<std::tuple<std::string, std::size_t>> cases = {
        {Frame(96, ListAnswer("", "0")), 0},
        {Frame(97, ListAnswer(std::string(SellerCertificate) + "<Other/>" + SellerCertificate, "2")), 2},
        {Frame(97, ListAnswer(std::string(SellerCertificate) + SellerCertificate, "1")), 1},
        {Frame(97, ListAnswer(SellerCertificate, "5")), 1},  // fewer than announced: no empty entries
    };
    for (const auto& [answer, count] : cases) {
        RawPeer peer(answer);
        std::vector<TCertificateInfo> certificates;
        std::string error;
        ASSERT_TRUE(CryptoServiceGetCertificateList(certificates, error, peer.Address())) << error;
        ASSERT_EQ(certificates.size(), count);
        for (const auto& certificate : certificates)
            EXPECT_EQ(certificate.IDCertificate, "0DD79A");
        // In every case the client sends exactly one request, with code 97.
        ASSERT_EQ(peer.Requests().size(), 1u);
        EXPECT_EQ(peer.Requests().front()[0], 97);
    }
}

TEST(CryptoServiceAnswers, SigningSendsTheIdentifierAndKeepsTheSignatureText)
{
    // The Signature text is wrapped in a line feed and a tab, which the client trims away.
    const std::string answer = std::string(Declaration) + R"(<OperationResponse Type="sign">)" + SellerCertificate +
                               "<Signature>\n\tTUlJQg==\n</Signature></OperationResponse>";
    RawPeer peer(Frame(98, answer));
    TCertificateInfo certificate;
    std::string signature, error;
    // The stream TK-1 is sent encoded in Content, the same value the package test builds by hand.
    ASSERT_TRUE(CryptoServiceSignStream("0DD79A", "secret", "TK-1", peer.Address(), error, certificate, signature,
                                        *core::DateTime::FromFields({2024, 3, 5, 9, 7, 3, 0})))
        << error;
    EXPECT_EQ(signature, "TUlJQg==");
    EXPECT_EQ(certificate.SubjectCommonName, "Петров Андрей");
    pugi::xml_document request;
    ASSERT_TRUE(request.load_string(peer.Requests().front().substr(5).c_str()));
    EXPECT_STREQ(request.child("OperationRequest").child_value("CertificateId"), "0DD79A");
    EXPECT_STREQ(request.child("OperationRequest").child_value("Content"), "VEstMQ==");

    // A missing Certificate, a missing Signature and truncated XML each give their own text.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {std::string(Declaration) + R"(<OperationResponse Type="sign"><Signature>QQ==</Signature></OperationResponse>)",
         "НЕ удалось найти тэг: Certificate"},
        {std::string(Declaration) + R"(<OperationResponse Type="sign">)" + SellerCertificate + "</OperationResponse>",
         "НЕ удалось извлечь подпись из ответа CryptoService "},
        {std::string(Declaration) + "<OperationResponse Type=", "Ошибка при получении подписи и информации о сертификате из xml-буфера"},
    };
    for (const auto& [xml, text] : failures) {
        RawPeer failing(Frame(98, xml));
        // These calls pass an empty password and a null signing time. Each error still names a
        // fault in the answer, so the request went out.
        EXPECT_FALSE(CryptoServiceSignStream("0DD79A", "", "TK-1", failing.Address(), error, certificate, signature, {}));
        EXPECT_EQ(error, text);
    }
    // An empty stream is refused before connecting, so the peer records no request.
    RawPeer unused(Frame(98, answer));
    EXPECT_FALSE(CryptoServiceSignStream("0DD79A", "", "", unused.Address(), error, certificate, signature, {}));
    EXPECT_EQ(error, "Ошибка при считывании потока");
    EXPECT_TRUE(unused.Requests().empty());
}

TEST(CryptoServiceConnections, FailWithTheirTextsInBoundedTime)
{
    std::vector<TCertificateInfo> certificates;
    std::string error;
    // A host name is not resolved, so connecting fails before the peer records any request.
    RawPeer named(Frame(97, ListAnswer("", "0")));
    CryptoServiceAddress byName = named.Address();
    byName.host = "localhost";  // names are not resolved
    EXPECT_FALSE(CryptoServiceGetCertificateList(certificates, error, byName));
    EXPECT_EQ(error, "Winsock НЕ удалось установить связь с CryptoServise");
    EXPECT_TRUE(named.Requests().empty());

    // The peer is destroyed at the end of the block, which closes its listener and leaves nothing
    // listening on the port.
    int closedPort = 0;
    {
        RawPeer gone("");
        closedPort = gone.Address().port;
    }
    EXPECT_FALSE(CryptoServiceGetCertificateList(certificates, error, {"127.0.0.1", closedPort, 5, 5}));
    EXPECT_EQ(error, "Winsock НЕ удалось установить связь с CryptoServise");

    // The silent peer never answers. With a receive timeout of 1, the call must give up within 5
    // seconds and report the package error text.
    RawPeer silent("", true);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CryptoServiceGetCertificateList(certificates, error, silent.Address(1)));
    EXPECT_EQ(error, "НЕ удалось получить пакет от CryptoServise");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(CryptoServiceCertificates, FieldsAreFoundByOidWithTheirFallbacks)
{
    pugi::xml_document document;
    // In this certificate the OID key is spelt four ways, the common name is wrapped in tabs and
    // line feeds, and the procuration data lies in two differently named elements.
    ASSERT_TRUE(document.load_string(R"(
<Certificate>
  <CertificateValidity><NotBefore>2024-03-05T09:07:03Z</NotBefore><NotAfter>2029-03-04T00:00:00Z</NotAfter></CertificateValidity>
  <Subject>
    <A OID="2.5.4.3">
	Петров Андрей	
</A>
    <A oid="2.5.4.10.">не та организация</A>
    <A Oid="2.5.4.4">  Петров </A>
    <A Oid="2.5.4.7">Мiнск āбв</A>
  </Subject>
  <Issuer><A oId="2.5.4.3">Учебный УЦ</A></Issuer>
  <Extensions>
    <E Oid="2.5.29.14">0DD79A</E>
    <E Oid="1.3.6.1.4.1.12156.2.2.18"></E>
    <E Oid="1.3.6.1.4.1.12656.104.3">190000001</E>
    <omnisel-Procuration><P Oid="1.3.6.1.4.1.12156.2.2.2.1">Доверенность</P>
      <P Oid="1.3.6.1.4.1.12156.2.2.2.3">01-02-2024</P></omnisel-Procuration>
    <Procuration><ProcurationNumber>17</ProcurationNumber><PrivilegesEndTime>2025-06-30</PrivilegesEndTime></Procuration>
    <ExtKeyUsage><PrivatePerson Description="Физическое лицо"/><ArtificalPerson Description="Юридическое лицо"/></ExtKeyUsage>
    <VELT-TradePermissions><VELT-VisitorPermission/></VELT-TradePermissions>
  </Extensions>
  <SubjectPublicKeyInfo><SignPublicKey>04AB</SignPublicKey></SubjectPublicKeyInfo>
</Certificate>)"));
    const TCertificateInfo info = ReadCertificateInfo(document.child("Certificate"));
    EXPECT_EQ(info.IDCertificate, "0DD79A");
    EXPECT_EQ(info.SubjectCommonName, "Петров Андрей");  // line feeds and tabs trimmed
    EXPECT_EQ(info.SubjectSurName, "  Петров ");          // blanks kept
    EXPECT_EQ(info.SubjectOrganizationName, "");         // "2.5.4.10." is another OID
    EXPECT_EQ(info.SubjectCity, "Мiнск ?бв");            // what Windows-1251 keeps
    EXPECT_EQ(info.IssuerCommonName, "Учебный УЦ");
    // The value of extension 1.3.6.1.4.1.12656.104.3 becomes UNP. The empty extension next to it
    // sets nothing checked here.
    EXPECT_EQ(info.UNP, "190000001");
    // The document name comes from the P entry ending 2.1. The date 01-02-2024 comes from the
    // entry ending 2.3 and is read day first, as 1 February 2024. The number and the end date come
    // from the Procuration element, whose date is read year first.
    EXPECT_EQ(info.SubjectCredentialDocum, "Доверенность");
    EXPECT_EQ(info.SubjectCredentialNum, "17");
    EXPECT_EQ(info.SubjectCredentialDate, *core::DateTime::FromFields({2024, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(info.SubjectCredentialDateEnd, *core::DateTime::FromFields({2025, 6, 30, 0, 0, 0, 0}));
    // No element supplies a beginning date, so it stays null.
    EXPECT_TRUE(info.SubjectCredentialDateBegin.IsNull());
    EXPECT_EQ(info.PublicKey, "04AB");
    // Both ExtKeyUsage entries are present, and ArtificalPerson's description is the one taken
    // over PrivatePerson's.
    EXPECT_EQ(info.IncorporationForm, "Юридическое лицо");
    // The presence of the empty VisitorPermission element is what sets IsCanBeVisitor.
    EXPECT_TRUE(info.IsCanBeVisitor);
    EXPECT_EQ(info.ValidFrom, *core::DateTime::FromFields({2024, 3, 5, 9, 7, 3, 0}));

    pugi::xml_document onlyNewLines;
    // parse_ws_pcdata keeps whitespace-only text, which pugixml otherwise drops. ElementText
    // returns it unchanged, so text made only of whitespace is not trimmed.
    onlyNewLines.load_string("<T>\n\t\n</T>", pugi::parse_default | pugi::parse_ws_pcdata);
    EXPECT_EQ(ElementText(onlyNewLines.child("T")), "\n\t\n");
}

TEST(CryptoServiceCertificates, DisplayNamesShowTheOrganisationOnlyWhenThereIsOne)
{
    // The display name is the common name, then the organisation in parentheses only when it is
    // set, then the validity dates as zero-padded day.month.year, then the issuer's common name.
    TCertificateInfo info;
    info.SubjectCommonName = "Петров Андрей";
    info.IssuerCommonName = "Учебный УЦ";
    info.ValidFrom = *core::DateTime::FromFields({2024, 3, 5, 9, 7, 3, 0});
    info.ValidTo = *core::DateTime::FromFields({2029, 3, 4, 0, 0, 0, 0});
    EXPECT_EQ(info.CertSubjectName(), "Петров Андрей на период с 05.03.2024 по 04.03.2029 Учебный УЦ");
    info.SubjectOrganizationName = "ООО Сталь";
    EXPECT_EQ(info.CertSubjectName(), "Петров Андрей (ООО Сталь) на период с 05.03.2024 по 04.03.2029 Учебный УЦ");
}

}  // namespace
}  // namespace ardvion::signature
