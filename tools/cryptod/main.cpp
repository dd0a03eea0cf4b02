// ardvion-cryptod: a stand-in for the local crypto service on the trader's
// machine. It lists the certificates of the identities in a folder
// (<name>.p12 with <name>.cer beside it) and signs with their keys, answering
// framed XML packages over TCP on 127.0.0.1.

#include "core/base64.h"
#include "core/cp1251.h"
#include "core/version.h"
#include "signature/certificate_info.h"
#include "signature/crypto_error.h"
#include "signature/crypto_service_client.h"
#include "signature/key_containers.h"
#include "signature/openssl_util.h"
#include "signature/simple_sign_verify.h"

#include <openssl/x509v3.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sig = ardvion::signature;
namespace ossl = ardvion::signature::ossl;

// Printed on stderr for any argument error, with exit 2.
constexpr const char* Usage =
    "usage: ardvion-cryptod --identities FOLDER [--port PORT]\n"
    "  serves the crypto service on 127.0.0.1:PORT (default 49018; 0 picks a free port)\n"
    "  for the identities of FOLDER: <name>.p12 (the key, its password given at signing)\n"
    "  and <name>.cer (its certificate)\n";

// Applied to each connection as both its receive and its send timeout. A silent or unreading
// caller therefore gives up its slot after this many seconds per blocked call.
constexpr int ReadTimeoutSeconds = 30;
// Connections served at once; further callers wait in the listen queue.
constexpr int MaxConnections = 64;
// A frame's buffer grows by at most this much per read, so an announced length
// costs nothing until its bytes have come.
constexpr std::size_t ReadChunkBytes = 64 * 1024;
// How long to wait before accepting again when descriptors or memory run out.
constexpr auto AcceptRetryPause = std::chrono::milliseconds(100);

// One signing identity. The .p12 file is opened at each signing with the caller's password, while
// the certificate is parsed once at start.
struct Identity {
    fs::path KeyFile;
    ossl::X509Ptr Certificate;
    // Also the CertificateId a sign request must name to use this identity.
    std::string Id;  // the subject key identifier in hex
};

// Empty for a certificate without the subject key identifier extension; LoadIdentities skips such
// certificates.
std::string SubjectKeyId(X509* certificate)
{
    const ASN1_OCTET_STRING* id = X509_get0_subject_key_id(certificate);
    return id == nullptr ? std::string()
                         : ossl::Hex({reinterpret_cast<const char*>(ASN1_STRING_get0_data(id)),
                                      static_cast<std::size_t>(ASN1_STRING_length(id))});
}

// Scans the folder once, pairing each .cer with the .p12 of the same stem. For example, a.cer with
// a.p12 becomes an identity, while b.cer without b.p12, or a .cer that doesn't parse, is skipped.
// A folder that can't be opened leaves its error in error and yields no identities. The private
// key isn't opened here, since its password comes only with a sign request.
std::vector<Identity> LoadIdentities(const fs::path& folder)
{
    std::vector<Identity> identities;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".cer")
            continue;
        fs::path keyFile = entry.path();
        keyFile.replace_extension(".p12");
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ossl::X509Ptr certificate = ossl::ReadCertificate(bytes);
        if (!certificate || !fs::exists(keyFile))
            continue;
        std::string id = SubjectKeyId(certificate.get());
        if (!id.empty())
            identities.push_back({keyFile, std::move(certificate), std::move(id)});
    }
    // Sorted by key file, so the listing order doesn't depend on directory order.
    std::sort(identities.begin(), identities.end(),
              [](const Identity& a, const Identity& b) { return a.KeyFile < b.KeyFile; });
    return identities;
}

// Renders a certificate time as UTC text in the form YYYY-MM-DDTHH:MM:SSZ.
std::string ServiceTime(const ASN1_TIME* time)
{
    std::tm fields{};
    ASN1_TIME_to_tm(time, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// Always the dotted numeric form, because the last argument forbids short names; longer
// identifiers are cut to fit the 128-byte buffer.
std::string OidOf(const ASN1_OBJECT* object)
{
    char buffer[128];
    OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return buffer;
}

// Adds one Attribute per name entry, in the certificate's order, with its value converted to
// UTF-8.
void AppendName(pugi::xml_node parent, const X509_NAME* name)
{
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        pugi::xml_node field = parent.append_child("Attribute");
        field.append_attribute("Oid") = OidOf(X509_NAME_ENTRY_get_object(entry)).c_str();
        field.text().set(ossl::Utf8Of(X509_NAME_ENTRY_get_data(entry)).c_str());
    }
}

// Writes the certificate parts that listing and signing replies carry: validity, subject, issuer,
// and the subject key identifier under its standard extension identifier 2.5.29.14. It also writes
// the public key bits in hex.
void AppendCertificate(pugi::xml_node parent, const Identity& identity)
{
    X509* certificate = identity.Certificate.get();
    pugi::xml_node node = parent.append_child("Certificate");
    pugi::xml_node validity = node.append_child("CertificateValidity");
    validity.append_child("NotBefore").text().set(ServiceTime(X509_get0_notBefore(certificate)).c_str());
    validity.append_child("NotAfter").text().set(ServiceTime(X509_get0_notAfter(certificate)).c_str());
    AppendName(node.append_child("Subject"), X509_get_subject_name(certificate));
    AppendName(node.append_child("Issuer"), X509_get_issuer_name(certificate));
    pugi::xml_node extensions = node.append_child("Extensions");
    pugi::xml_node keyId = extensions.append_child("Extension");
    keyId.append_attribute("Oid") = "2.5.29.14";
    keyId.text().set(identity.Id.c_str());
    const unsigned char* key = nullptr;
    int keyLength = 0;
    // Yields the raw subject public key bit string without copying it; the pointer stays owned by
    // the certificate.
    X509_PUBKEY_get0_param(nullptr, &key, &keyLength, nullptr, X509_get_X509_PUBKEY(certificate));
    node.append_child("SubjectPublicKeyInfo")
        .append_child("PublicKey")
        .text()
        .set(ossl::Hex({reinterpret_cast<const char*>(key), static_cast<std::size_t>(keyLength)}).c_str());
}

// Serialises without indentation or line breaks, declaration included.
std::string Document(const pugi::xml_document& document)
{
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    return out.str();
}

// Every reply starts with a UTF-8 XML declaration and an OperationResponse root whose Type names
// the reply. Callers add their content under the returned root.
pugi::xml_node Response(pugi::xml_document& document, const char* type)
{
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = document.append_child("OperationResponse");
    root.append_attribute("Type") = type;
    return root;
}

// Serve recognises an error reply by this Type value and sends it under the shared answer code.
std::string ErrorReport(const std::string& text)
{
    pugi::xml_document document;
    Response(document, "errorReport").append_child("Error").text().set(text.c_str());
    return Document(document);
}

std::string CertificateList(const std::vector<Identity>& identities)
{
    pugi::xml_document document;
    pugi::xml_node list = Response(document, "privateKeysEnumeration").append_child("Certificates");
    // The number of identities, written as text.
    list.append_attribute("ValidAmount") = std::to_string(identities.size()).c_str();
    for (const auto& identity : identities)
        AppendCertificate(list, identity);
    return Document(document);
}

// Signs the request's Base64 Content with the identity its CertificateId names. Each bad input
// returns an error report rather than throwing: an unknown identifier, empty or non-Base64
// content, an unreadable SigningTime, or a key that won't open. The reply carries the signer's
// certificate and the signature in Base64.
std::string Sign(const std::vector<Identity>& identities, const pugi::xml_node& request)
{
    const std::string id = request.child("CertificateId").text().get();
    const auto identity = std::find_if(identities.begin(), identities.end(),
                                       [&](const Identity& candidate) { return candidate.Id == id; });
    if (identity == identities.end())
        return ErrorReport("Сертификат " + id + " не найден");
    const auto content = ardvion::core::DecodeBase64(request.child("Content").text().get());
    if (!content || content->empty())
        return ErrorReport("Нет данных для подписи");
    ardvion::core::DateTime signingTime;
    try {
        signingTime = sig::ParseCryptoServiceTime(request.child("SigningTime").text().get(),
                                                  sig::DatePattern::YearMonthDay);
    } catch (const std::exception&) {
        return ErrorReport("Неверное время подписи");
    }
    ossl::PKeyPtr key;
    try {
        // The password arrives as UTF-8 XML text and is converted to CP1251 before it opens the
        // PKCS#12 file.
        key = sig::OpenPkcs12Key(identity->KeyFile,
                                 ardvion::core::Utf8ToCp1251(request.child("Password").text().get()));
    } catch (const sig::ECryptoError& error) {
        // A wrong password gets its own message; other crypto errors pass on their own text.
        if (error.ErrorCode() == sig::CryptoCode::SCARD_W_WRONG_CHV)
            return ErrorReport("Неверный пароль к личному ключу");
        return ErrorReport(error.what());
    }
    // Exceptions from signing aren't caught here. They end the connection in the serving thread's
    // handler.
    const std::string signature =
        sig::SignDetachedCms(key.get(), identity->Certificate.get(), *content, signingTime);
    pugi::xml_document document;
    pugi::xml_node root = Response(document, "sign");
    AppendCertificate(root, *identity);
    root.append_child("Signature").text().set(ardvion::core::EncodeBase64(signature).c_str());
    return Document(document);
}

// Reads `size` bytes onto the end of `into`, growing it as they arrive.
bool ReadGrowing(int fd, std::string& into, std::size_t size)
{
    while (size > 0) {
        const std::size_t before = into.size();
        // Grows the buffer by at most one chunk per read. For an announced length of 150000, the
        // buffer reaches at most 65536, 131072 and then 150000 bytes, and only as data arrives. A
        // large announced length therefore reserves no memory up front.
        into.resize(before + std::min(size, ReadChunkBytes));
        const ssize_t got = ::recv(fd, into.data() + before, into.size() - before, 0);
        // Zero means the peer closed, negative means an error or the receive timeout; either one
        // abandons the frame.
        if (got <= 0)
            return false;
        // Trimmed back to what actually arrived, so into never holds unread padding.
        into.resize(before + static_cast<std::size_t>(got));
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Fills a fixed buffer, stopping on close, error or timeout.
bool ReadExactly(int fd, char* buffer, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(fd, buffer, size, 0);
        if (got <= 0)
            return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Serves one request on one connection and then closes it. A frame is one code byte, then the XML
// length as four little-endian bytes, then the XML. The reply is framed the same way.
void Serve(int fd, const std::vector<Identity>& identities)
{
    const timeval timeout{ReadTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    unsigned char header[5];
    if (!ReadExactly(fd, reinterpret_cast<char*>(header), 5)) {
        ::close(fd);
        return;
    }
    // Little-endian: the bytes 10 27 00 00 after the code give 0x2710, which is 10000.
    const std::uint32_t length = header[1] | (header[2] << 8) | (header[3] << 16) |
                                 (static_cast<std::uint32_t>(header[4]) << 24);
    std::string xml;
    std::string answer;
    std::uint8_t code = header[0];
    // A zero or oversized length is answered with an error report without reading the body.
    if (length == 0 || length > sig::MaxAnswerBytes) {
        answer = ErrorReport("Неверная длина пакета");
    } else {
        if (!ReadGrowing(fd, xml, length)) {
            ::close(fd);
            return;
        }
        pugi::xml_document request;
        // XML that doesn't parse, or that has no OperationRequest root, yields an empty type and
        // so gets the unsupported-operation report.
        const pugi::xml_node root =
            request.load_buffer(xml.data(), xml.size()) ? request.child("OperationRequest") : pugi::xml_node();
        const std::string type = root.attribute("Type").value();
        // The frame code and the Type must both name the same operation.
        if (code == sig::CertificateListCode && type == "privateKeysEnumeration")
            answer = CertificateList(identities);
        else if (code == sig::SignCode && type == "sign")
            answer = Sign(identities, root);
        else
            answer = ErrorReport("Операция не поддерживается");
    }
    // Error replies go out under the shared answer code instead of the request's code.
    if (answer.find("\"errorReport\"") != std::string::npos)
        code = sig::AnyAnswerCode;
    std::string package(5, '\0');
    package[0] = static_cast<char>(code);
    for (int i = 0; i < 4; ++i)
        package[1 + i] = static_cast<char>((answer.size() >> (8 * i)) & 0xFF);
    package += answer;
    std::string_view rest = package;
    while (!rest.empty()) {
        // Loops over partial sends. MSG_NOSIGNAL turns a vanished peer into an error return
        // instead of SIGPIPE, and any failure simply abandons the reply.
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// Counts the connections being served, so that the accepting loop waits for a
// free place instead of starting ever more threads.
class ConnectionSlots {
public:
    // Blocks while MaxConnections connections are in service, then takes a place.
    void Acquire()
    {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [this] { return m_busy < MaxConnections; });
        ++m_busy;
    }
    // Frees a place and wakes one waiter. Only the accepting loop ever waits, so waking one is
    // enough.
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            --m_busy;
        }
        m_freed.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_busy = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (ardvion::core::AnswerVersionOrHelp(argc, argv, "ardvion-cryptod", Usage))
        return 0;
    fs::path folder;
    int port = 49018;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Each option takes a value. An unknown word, or an option at the end with no value,
        // prints the usage.
        if (option == "--identities" && i + 1 < argc)
            folder = argv[++i];
        else if (option == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else {
            std::cerr << Usage;
            return 2;
        }
    }
    if (folder.empty() || port < 0 || port > 65535) {
        std::cerr << Usage;
        return 2;
    }
    // Loaded once, so identities added to the folder later are not seen until the service
    // restarts.
    const std::vector<Identity> identities = LoadIdentities(folder);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Bound to loopback only, so no other machine can reach the service.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::cerr << "cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    std::cout << "listening on 127.0.0.1:" << ntohs(address.sin_port) << " with " << identities.size()
              << " identities" << std::endl;
    ConnectionSlots slots;
    for (;;) {
        // A place is taken before accepting, so when all places are busy new callers wait in the
        // listen queue.
        slots.Acquire();
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // There is no connection to serve, so the place is returned before retrying.
            slots.Release();
            // Out of descriptors or memory: the callers wait in the queue until
            // connections being served close. Other failures concern one caller.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(AcceptRetryPause);
            continue;
        }
        try {
            // The thread holds references to identities and slots, which live through main's
            // endless loop. Detached, it releases its place when the connection is done.
            std::thread([connection, &identities, &slots] {
                try {
                    Serve(connection, identities);
                } catch (const std::exception&) {
                    ::close(connection);  // one request failed; the service goes on
                }
                slots.Release();
            }).detach();
        } catch (const std::system_error&) {
            ::close(connection);
            slots.Release();
            std::this_thread::sleep_for(AcceptRetryPause);
        }
    }
}
