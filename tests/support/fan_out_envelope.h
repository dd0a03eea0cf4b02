#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

// Messages whose multi-references point many times at one large element: small
// on the wire, but copied out at every reference they would fill memory.
namespace ardvion::test_support {

// A SOAP envelope whose body element `element` (in namespace `ns`) holds
// `leading` as it is, then `references` parts referring to one string of
// `targetBytes` characters that stands after it.
inline std::string FanOutEnvelope(std::string_view ns, std::string_view element, std::string_view leading,
                                  std::size_t targetBytes, std::size_t references)
{
    std::string envelope =
        R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
        R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
        R"(<SOAP-ENV:Body><NS1:)";
    envelope.append(element).append(R"( xmlns:NS1=")").append(ns).append(R"(">)").append(leading);
    for (std::size_t i = 0; i < references; ++i)
        envelope += R"(<p href="#big"/>)";
    envelope.append("</NS1:").append(element).append(">");
    envelope += R"(<s id="big" xsi:type="xsd:string">)" + std::string(targetBytes, 'x') + "</s>";
    return envelope + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The peak resident memory of a process, in bytes, from /proc (0 when it is gone).
inline std::size_t PeakResidentBytes(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            std::size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

}  // namespace ardvion::test_support
