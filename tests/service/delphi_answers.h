#pragma once

#include <string>

// Hand-written answers laid out as a Delphi SOAP server writes them, so the
// client code is checked against the peer's shape rather than our own writer.
namespace ardvion::service::test_support {

inline constexpr const char* DelphiEnvelopeOpen =
    R"(<?xml version="1.0"?>)"
    R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)";

// The fault an exception raised inside a service method becomes.
inline std::string DelphiFault(const std::string& text)
{
    return std::string(DelphiEnvelopeOpen) +
           "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" + text +
           "</faultstring><faultactor/></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace ardvion::service::test_support
