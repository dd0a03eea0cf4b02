/*
 * Talks to the local crypto service over TCP and reports every failure as a text. A request
 * builder makes an XML document with pugixml and frames it with a code byte and a little-endian
 * length. A network manager opens a fresh connection, sends the frame and reads one answer frame.
 * The response reader parses the answer into certificates or a signature. TCryptoOperation runs
 * these steps in a fixed order (build, exchange, parse), and the free entry points wrap it so that
 * a thrown failure also ends in errorMessage; nothing is kept between calls.
 */
#include "signature/crypto_service_client.h"

#include "core/base64.h"
#include "core/cp1251.h"

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>

namespace ardvion::signature {

namespace {

// These three transport failures each map to one fixed text, so the caller cannot tell which step
// inside connecting, sending or receiving went wrong.
constexpr const char* ConnectFailedText = "Winsock НЕ удалось установить связь с CryptoServise";
constexpr const char* SendFailedText = "НЕ удалось передать пакет CryptoServise";
constexpr const char* ReceiveFailedText = "НЕ удалось получить пакет от CryptoServise";

// ---- requests ----

std::string RequestDocument(const char* type, std::initializer_list<std::pair<const char*, std::string>> children)
{
    // The root OperationRequest gets the Type attribute, then one child element per pair, in the
    // order given, each holding its value as text.
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("OperationRequest");
    root.append_attribute("Type") = type;
    for (const auto& [name, value] : children)
        root.append_child(name).text().set(value.c_str());
    std::ostringstream out;
    // format_raw writes no indentation or newlines, and format_no_declaration drops pugixml's own
    // declaration, so the utf-8 declaration prepended below is the only one.
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return R"(<?xml version="1.0" encoding="utf-8"?>)" + out.str();
}

// ---- the connection ----

class Socket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of processes started by exec. A failed socket() leaves
    // -1, which Valid reports and the destructor skips.
    Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RD);
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Valid() const { return m_fd >= 0; }

    // Bounds the connect in time: with the socket non-blocking, connect returns EINPROGRESS, poll
    // waits for it to become writable, and SO_ERROR tells whether the connection really succeeded.
    // An immediate success keeps result 0, and any error other than EINPROGRESS keeps the non-zero
    // result. The saved flags are restored either way, so later send and recv block under their
    // time-outs.
    bool Connect(const sockaddr_in& address, int timeoutSeconds)
    {
        const int flags = ::fcntl(m_fd, F_GETFL);
        ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
        int result = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd waiting{m_fd, POLLOUT, 0};
            // Reset so that a poll time-out or error, and a non-zero SO_ERROR, all end as failure.
            result = -1;
            if (::poll(&waiting, 1, TimeoutMilliseconds(timeoutSeconds)) == 1) {
                int error = 0;
                socklen_t size = sizeof error;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                    result = 0;
            }
        }
        ::fcntl(m_fd, F_SETFL, flags);
        return result == 0;
    }

    void SetTimeout(int option, int seconds)
    {
        // A zero timeval means no time-out at all for SO_SNDTIMEO and SO_RCVTIMEO, so a setting of
        // 0 or below becomes 1 s instead of an endless wait.
        const timeval timeout{std::max(seconds, 1), 0};
        ::setsockopt(m_fd, SOL_SOCKET, option, &timeout, sizeof timeout);
    }

    bool SendAll(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error here instead of a SIGPIPE for
            // the process. A partial send drops only the bytes sent and loops, EINTR retries, and
            // 0 or any other error fails.
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    bool ReceiveExactly(char* buffer, std::size_t size)
    {
        while (size > 0) {
            // A return of 0 means the peer closed before `size` bytes came, which fails like an
            // error; an expired SO_RCVTIMEO also arrives here as -1.
            const ssize_t received = ::recv(m_fd, buffer, size, 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                return false;
            buffer += received;
            size -= static_cast<std::size_t>(received);
        }
        return true;
    }

private:
    // A setting of 0 or below becomes 1000 ms, matching the clamp in SetTimeout.
    static int TimeoutMilliseconds(int seconds) { return std::max(seconds, 1) * 1000; }

    int m_fd;
};

// ---- answers ----

std::optional<pugi::xml_document> ParseAnswer(std::string_view xml)
{
    // parse_declaration keeps the declaration as a node of its own, which is why CheckedRoot takes
    // the second child as the root.
    std::optional<pugi::xml_document> document(std::in_place);
    if (!document->load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration,
                               pugi::encoding_utf8))
        return std::nullopt;
    return document;
}

// The root of a normal answer, or the error text of the answer.
pugi::xml_node CheckedRoot(const pugi::xml_document& document, std::string& errorMessage)
{
    // The declaration is the first child, so the answer's element is its next sibling; an answer
    // without a declaration has no such sibling and gets the root-element text.
    const pugi::xml_node root = document.first_child().next_sibling();
    if (!root) {
        errorMessage = "НЕ удалось получить корневой элемент из xml: ";
        return {};
    }
    if (std::string_view(root.name()) != "OperationResponse") {
        errorMessage = "НЕ удалось найти тэг: OperationResponse";
        return {};
    }
    const pugi::xml_attribute type = root.attribute("Type");
    if (!type) {
        errorMessage = "НЕ удалось определить тип ответа от CryptoService";
        return {};
    }
    // An errorReport carries its message in its first child: an element gives its text, a bare
    // text node gives its value. A null node is still returned so that callers stop.
    if (std::string_view(type.value()) == "errorReport") {
        const pugi::xml_node report = root.first_child();
        if (!report)
            errorMessage = "НЕ удалось прочесть ошибку от CryptoService";
        else
            errorMessage = report.type() == pugi::node_element ? ElementText(report) : report.value();
        return {};
    }
    return root;
}

// The whole attribute must be a decimal integer: "3" gives 3 and "-2" gives 0, while "", "3a" or
// "+3" fail, because from_chars takes no '+' and every character must be used.
bool ReadCount(const char* text, std::size_t& count)
{
    const std::string_view digits(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return false;
    count = value < 0 ? 0 : static_cast<std::size_t>(value);
    return true;
}

// A new TSocketNetworkManager per call, so each exchange opens and closes its own connection; the
// answer must carry the request's own code or AnyAnswerCode.
bool Exchange(const CryptoServiceAddress& address, const TRequestsCreatorForCS& request, std::string& xml,
              std::string& errorMessage)
{
    TSocketNetworkManager network(address);
    if (!network.SendRequstAndReciveResponse(request.Code(), request.BufferForPackage(), errorMessage))
        return false;
    xml = network.XmlBufferFromCS();
    return true;
}

}  // namespace

// ---- TRequestsCreatorForCS ----

void TRequestsCreatorForCS::CreateBufForSignCertificateList()
{
    m_code = CertificateListCode;
    m_xml = RequestDocument("privateKeysEnumeration",
                            {{"KeyUsageMask", "0x80"}, {"Restrictions", "valid"}, {"ReturnCertType", "xml"}});
}

void TRequestsCreatorForCS::CreateBufForSignString(std::string_view idCertificate, std::string_view password,
                                                   std::string_view contentBase64, core::DateTime signingTime)
{
    m_code = SignCode;
    // The password is converted from Windows-1251 to UTF-8 to match the declared encoding, while
    // the content is already Base64 and goes in as it is.
    m_xml = RequestDocument("sign", {{"CertificateId", std::string(idCertificate)},
                                     {"Password", core::Cp1251ToUtf8(password)},
                                     {"SigningTime", FormatCryptoServiceTime(signingTime)},
                                     {"Content", std::string(contentBase64)},
                                     {"ReturnCertType", "xml"}});
}

std::string TRequestsCreatorForCS::BufferForPackage() const
{
    // Five header bytes: the code, then the XML's length with the least significant byte first. A
    // 300-byte XML under SignCode gives 98, 0x2C, 0x01, 0x00, 0x00, then the 300 bytes.
    std::string package(5, '\0');
    package[0] = static_cast<char>(m_code);
    const auto length = static_cast<std::uint32_t>(m_xml.size());
    for (int i = 0; i < 4; ++i)
        package[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return package + m_xml;
}

// ---- TSocketNetworkManager ----

bool TSocketNetworkManager::SendRequstAndReciveResponse(std::uint8_t expectedCode, std::string_view package,
                                                        std::string& errorMessage)
{
    // Cleared first so that a failed call leaves no answer from an earlier call in
    // XmlBufferFromCS.
    m_xml.clear();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_address.port));
    Socket socket;
    // Every connection precondition shares one text: a port outside 1–65535, a host that inet_pton
    // cannot read as dotted IPv4, a socket that could not be created, or a connect that failed or
    // outlasted the send time-out.
    if (m_address.port <= 0 || m_address.port > 65535 ||
        ::inet_pton(AF_INET, m_address.host.c_str(), &address.sin_addr) != 1 || !socket.Valid() ||
        !socket.Connect(address, m_address.sendTimeoutSeconds)) {
        errorMessage = ConnectFailedText;
        return false;
    }
    socket.SetTimeout(SO_SNDTIMEO, m_address.sendTimeoutSeconds);
    if (!socket.SendAll(package)) {
        errorMessage = SendFailedText;
        return false;
    }
    // SO_RCVTIMEO bounds each recv call rather than the whole answer, so a slow but steady answer
    // may take longer than receiveTimeoutSeconds in total.
    socket.SetTimeout(SO_RCVTIMEO, m_address.receiveTimeoutSeconds);
    if (!ReadAnswerFrame(
            expectedCode, [&](char* buffer, std::size_t size) { return socket.ReceiveExactly(buffer, size); },
            m_xml)) {
        errorMessage = ReceiveFailedText;
        return false;
    }
    return true;
}

bool ReadAnswerFrame(std::uint8_t expectedCode, const std::function<bool(char*, std::size_t)>& receiveExactly,
                     std::string& xml)
{
    xml.clear();
    unsigned char header[5];
    // The code byte is checked before the length is read, so a frame with a foreign code is
    // refused after one byte.
    if (!receiveExactly(reinterpret_cast<char*>(header), 1) ||
        (header[0] != expectedCode && header[0] != AnyAnswerCode) ||
        !receiveExactly(reinterpret_cast<char*>(header) + 1, 4))
        return false;
    const std::uint32_t length = header[1] | (header[2] << 8) | (header[3] << 16) |
                                 (static_cast<std::uint32_t>(header[4]) << 24);
    // A zero length is refused as well as one above MaxAnswerBytes, so the loop below always reads
    // at least one byte.
    if (length == 0 || length > MaxAnswerBytes)
        return false;
    constexpr std::size_t chunk = 64 * 1024;
    // The buffer grows by at most 64 KiB, and each step is filled before the next, so a length of
    // 150000 is read as 65536, 65536 and 18928 bytes. A short read empties xml so that no partial
    // answer is left.
    while (xml.size() < length) {
        const std::size_t at = xml.size();
        xml.resize(at + std::min<std::size_t>(chunk, length - at));
        if (!receiveExactly(xml.data() + at, xml.size() - at)) {
            xml.clear();
            return false;
        }
    }
    return true;
}

// ---- TResponseManager ----

bool TResponseManager::XmlBufWithCertificatesToCertificateList(std::string_view xml,
                                                               std::vector<TCertificateInfo>& certificates,
                                                               std::string& errorMessage)
{
    certificates.clear();
    const auto document = ParseAnswer(xml);
    if (!document) {
        errorMessage = "Ошибка при получении списка сертификатов из xml-буфера. ";
        return false;
    }
    const pugi::xml_node root = CheckedRoot(*document, errorMessage);
    if (!root)
        return false;
    // The list is the first element child of the root, whatever its name is.
    const pugi::xml_node list = root.find_child([](const pugi::xml_node& node) {
        return node.type() == pugi::node_element;
    });
    if (!list) {
        errorMessage = "НЕ удалось найти тэг: Certificates";
        return false;
    }
    // ValidAmount caps how many Certificate children are read; fewer children than announced give
    // a shorter list, not an error.
    const pugi::xml_attribute amount = list.attribute("ValidAmount");
    if (!amount) {
        errorMessage = "НЕ удалось найти aтрибут: ValidAmountв тэге: Certificates";
        return false;
    }
    std::size_t count = 0;
    if (!ReadCount(amount.value(), count)) {
        errorMessage = "Ошибка при получении списка сертификатов из xml-буфера. ";
        return false;
    }
    // A throw while reading any entry discards the entries read so far, so the caller gets all the
    // certificates or none.
    try {
        // Announced entries that are not there are not made up.
        for (pugi::xml_node child = list.child("Certificate"); child && certificates.size() < count;
             child = child.next_sibling("Certificate"))
            certificates.push_back(ReadCertificateInfo(child));
    } catch (const std::exception&) {
        certificates.clear();
        errorMessage = "Ошибка при заполнении списка сертификатов";
        return false;
    }
    return true;
}

bool TResponseManager::GetSignatureAndCertificateInfoFromXmlBuff(std::string_view xml, std::string& signature,
                                                                 TCertificateInfo& certificate,
                                                                 std::string& errorMessage)
{
    const auto document = ParseAnswer(xml);
    if (!document) {
        errorMessage = "Ошибка при получении подписи и информации о сертификате из xml-буфера";
        return false;
    }
    const pugi::xml_node root = CheckedRoot(*document, errorMessage);
    if (!root)
        return false;
    // The certificate output is written before the signature is checked, so an answer with a
    // missing or empty Signature still overwrites `certificate` while returning false. A throw
    // from ReadCertificateInfo leaves this function and reaches the caller's catch.
    const pugi::xml_node certificateNode = root.child("Certificate");
    if (!certificateNode) {
        errorMessage = "НЕ удалось найти тэг: Certificate";
        return false;
    }
    certificate = ReadCertificateInfo(certificateNode);
    signature = ElementText(root.child("Signature"));
    if (signature.empty()) {
        errorMessage = "НЕ удалось извлечь подпись из ответа CryptoService ";
        return false;
    }
    return true;
}

// ---- TCryptoOperation ----

bool TCryptoOperation::GetCertificateList(std::vector<TCertificateInfo>& certificates, std::string& errorMessage)
{
    certificates.clear();
    try {
        TRequestsCreatorForCS request;
        request.CreateBufForSignCertificateList();
        std::string xml;
        // The answer is parsed only when the exchange delivered it; on either failure errorMessage
        // holds the text of the step that failed.
        return Exchange(m_address, request, xml, errorMessage) &&
               TResponseManager::XmlBufWithCertificatesToCertificateList(xml, certificates, errorMessage);
    } catch (const std::exception& error) {
        certificates.clear();
        errorMessage = std::string("Ошибка при выполнении криптооперации") + error.what();
        return false;
    }
}

bool TCryptoOperation::SignStream(std::string_view idCertificate, std::string_view ansiPassword,
                                  std::string_view content, std::string& signature, TCertificateInfo& certificate,
                                  std::string& errorMessage, core::DateTime now)
{
    // Empty content is refused before any connection is made.
    signature.clear();
    if (content.empty()) {
        errorMessage = "Ошибка при считывании потока";
        return false;
    }
    try {
        TRequestsCreatorForCS request;
        request.CreateBufForSignString(idCertificate, ansiPassword, core::EncodeBase64(content), now);
        std::string xml;
        return Exchange(m_address, request, xml, errorMessage) &&
               TResponseManager::GetSignatureAndCertificateInfoFromXmlBuff(xml, signature, certificate,
                                                                           errorMessage);
    } catch (const std::exception& error) {
        // A throw after a partial write still leaves no signature; what() is appended to the
        // prefix.
        signature.clear();
        errorMessage = std::string("Ошибка подписи. ") + error.what();
        return false;
    }
}

// catch(...) also covers a throw while TCryptoOperation is built from the address, and throws that
// are not std::exception.
bool CryptoServiceGetCertificateList(std::vector<TCertificateInfo>& certificates, std::string& errorMessage,
                                     const CryptoServiceAddress& address)
{
    try {
        return TCryptoOperation(address).GetCertificateList(certificates, errorMessage);
    } catch (...) {
        errorMessage = "Ошибка при получении списка сертификатов";
        return false;
    }
}

bool CryptoServiceSignStream(std::string_view idCertificate, std::string_view ansiPassword, std::string_view content,
                             const CryptoServiceAddress& address, std::string& errorMessage,
                             TCertificateInfo& certificate, std::string& signature, core::DateTime signingTime)
{
    try {
        return TCryptoOperation(address).SignStream(idCertificate, ansiPassword, content, signature, certificate,
                                                    errorMessage, signingTime);
    } catch (...) {
        errorMessage = "Ошибка при подписи потока";
        return false;
    }
}

}  // namespace ardvion::signature
