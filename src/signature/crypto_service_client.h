#pragma once

#include "core/date_time.h"
#include "signature/certificate_info.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The client of the local crypto service: XML requests in a small frame (one
// code byte, the XML's length as 4 bytes little-endian, the XML in UTF-8), each
// over a TCP connection of its own. Failures are reported as texts, never thrown.
namespace ardvion::signature {

enum PackageCode : std::uint8_t {
    AnyAnswerCode = 96,  // the service may answer any request with it
    CertificateListCode = 97,
    SignCode = 98,
};

// An answer announcing more than this is refused at once.
inline constexpr std::uint32_t MaxAnswerBytes = 64 * 1024 * 1024;

struct CryptoServiceAddress {
    std::string host = "127.0.0.1";  // a dotted IPv4 address; names are not resolved
    int port = 49018;
    int sendTimeoutSeconds = 300;
    int receiveTimeoutSeconds = 600;
};

// Builds the request documents and frames them.
class TRequestsCreatorForCS {
public:
    // The signing certificates (key usage 0x80), valid ones, described in XML.
    void CreateBufForSignCertificateList();
    // `password` is already in Windows-1251 and goes out as the text it encodes;
    // `contentBase64` is the data to sign.
    void CreateBufForSignString(std::string_view idCertificate, std::string_view password,
                                std::string_view contentBase64, core::DateTime signingTime);

    const std::string& Xml() const { return m_xml; }
    std::uint8_t Code() const { return m_code; }
    // The framed package: code, length, XML.
    std::string BufferForPackage() const;

private:
    std::uint8_t m_code = 0;
    std::string m_xml;
};

// One request and its answer over a new TCP connection, with the send and
// receive time-outs (the connection attempt is bounded by the send time-out).
class TSocketNetworkManager {
public:
    explicit TSocketNetworkManager(CryptoServiceAddress address) : m_address(std::move(address)) {}

    bool SendRequstAndReciveResponse(std::uint8_t expectedCode, std::string_view package, std::string& errorMessage);
    const std::string& XmlBufferFromCS() const { return m_xml; }

private:
    CryptoServiceAddress m_address;
    std::string m_xml;
};

// Reads one answer frame through `receiveExactly`, which fills the whole buffer
// it is given or returns false: a code that is `expectedCode` or AnyAnswerCode,
// a length from 1 to MaxAnswerBytes, then the XML. The XML grows as its bytes
// arrive, so a length announced but never sent costs nothing. False for any
// other frame.
bool ReadAnswerFrame(std::uint8_t expectedCode, const std::function<bool(char*, std::size_t)>& receiveExactly,
                     std::string& xml);

// Reading the answers. Each returns false with the error text; a signing
// answer whose certificate holds an unreadable time raises
// std::invalid_argument, which the signing operation reports.
namespace TResponseManager {
bool XmlBufWithCertificatesToCertificateList(std::string_view xml, std::vector<TCertificateInfo>& certificates,
                                             std::string& errorMessage);
bool GetSignatureAndCertificateInfoFromXmlBuff(std::string_view xml, std::string& signature,
                                               TCertificateInfo& certificate, std::string& errorMessage);
}  // namespace TResponseManager

// One operation with the service.
class TCryptoOperation {
public:
    explicit TCryptoOperation(CryptoServiceAddress address) : m_address(std::move(address)) {}

    bool GetCertificateList(std::vector<TCertificateInfo>& certificates, std::string& errorMessage);
    // `signature` receives the bytes of the answer's signature text.
    bool SignStream(std::string_view idCertificate, std::string_view ansiPassword, std::string_view content,
                    std::string& signature, TCertificateInfo& certificate, std::string& errorMessage,
                    core::DateTime now);

private:
    CryptoServiceAddress m_address;
};

// The entry points of the certificate side: a failure of any kind is a text.
bool CryptoServiceGetCertificateList(std::vector<TCertificateInfo>& certificates, std::string& errorMessage,
                                     const CryptoServiceAddress& address);
bool CryptoServiceSignStream(std::string_view idCertificate, std::string_view ansiPassword, std::string_view content,
                             const CryptoServiceAddress& address, std::string& errorMessage,
                             TCertificateInfo& certificate, std::string& signature, core::DateTime signingTime);

}  // namespace ardvion::signature
