/*
 * Tests the SOAP 1.1 RPC-encoded envelope layer in both directions: WriteRequest, WriteResponse
 * and the fault writers turn an RpcMessage of named Value parts into envelope text, and
 * ReadRequest and ReadResponse parse envelope text back into an RpcMessage. Writer tests compare
 * whole strings byte for byte, so any change in attribute order, prefix numbering or id numbering
 * fails them. Reader tests feed envelopes laid out in several peer styles and check how
 * references, nil markers, namespaces and faults are resolved. The remaining tests cover refusals:
 * a fault surfaces as ServiceFault, and a body that is no usable envelope or breaks a limit
 * surfaces as a MalformedMessage TransportError quoting part of the text.
 */
#include "core/codec.h"
#include "service/errors.h"
#include "service/soap_envelope.h"
#include "soap_test_print.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace ardvion::service {
namespace {

using namespace std::chrono;
using namespace std::string_literals;

// These three strings are the fixed pieces every written envelope starts with, so expected texts
// are built by concatenation; the declaration carries no encoding attribute, and the four
// namespace declarations must appear in exactly this order.
const std::string kDeclaration = R"(<?xml version="1.0"?>)";
const std::string kEnvelopeOpen =
    R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)";
const std::string kEncodingStyle = R"( SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/")";

// Builds the authentication header record the trading calls carry: the account, a BaseType of 1,
// and the login time written with the given offset in minutes from UTC.
Value AuthHeader(const std::string& account, system_clock::time_point loginTime, int offsetMinutes)
{
    Value header = Value::Struct({"urn:UServiceWH", "TAuthHeader"});
    header.Add("Account", Value::String(account));
    header.Add("BaseType", Value::Int(1));
    header.Add("TimeStamp", Value::DateTime(loginTime, offsetMinutes));
    return header;
}

// Wraps one trading operation: the header goes under the part name TAuthHeader, and the body
// always has the four parameters Request, Response, ErrMsg and ErrCode, with the three outputs
// sent empty or zero.
RpcMessage TradingCall(const std::string& operation, const Value& header, const std::string& request)
{
    return {"urn:UServiceWH-ITARN_SERV_WH",
            operation,
            {{"TAuthHeader", header}},
            {{"Request", Value::String(request)},
             {"Response", Value::String("")},
             {"ErrMsg", Value::String("")},
             {"ErrCode", Value::Int(0)}}};
}

// Returns the text from the header's open tag up to, but not including, its closing tag, or an
// empty string when either tag is missing.
std::string HeaderOf(const std::string& envelope)
{
    const auto start = envelope.find("<SOAP-ENV:Header");
    const auto end = envelope.find("</SOAP-ENV:Header>");
    return start == std::string::npos || end == std::string::npos ? "" : envelope.substr(start, end - start);
}

TEST(SoapRequest, TradingCallIsWrittenAsTheDelphiClientWritesIt)
{
    // The login moment is 07:30:00.123 UTC; with an offset of 180 minutes it must be written as
    // 10:30:00.123+03:00, which checks both that the offset is added to the clock time and that
    // milliseconds survive.
    const auto loginTime = sys_days{2024y / March / 15} + 7h + 30min + 123ms;
    const Value header = AuthHeader("5F0C2A", loginTime, 180);
    // The request text contains a DEL byte (0x7f), which must be written into the XML unchanged.
    const std::string envelope =
        WriteRequest(TradingCall("GetSessions", header, "ID_SECTION=1\x7fID_SESSION=17#"));

    // The header's namespace takes NS1 and the operation's takes NS2, so prefix numbers run on
    // from header to body; empty strings are written as self-closing elements that still carry
    // their type.
    EXPECT_EQ(envelope,
              kDeclaration + kEnvelopeOpen + "<SOAP-ENV:Header" + kEncodingStyle +
                  R"( xmlns:NS1="urn:UServiceWH"><NS1:TAuthHeader xsi:type="NS1:TAuthHeader">)"
                  R"(<Account xsi:type="xsd:string">5F0C2A</Account><BaseType xsi:type="xsd:int">1</BaseType>)"
                  R"(<TimeStamp xsi:type="xsd:dateTime">2024-03-15T10:30:00.123+03:00</TimeStamp>)"
                  "</NS1:TAuthHeader></SOAP-ENV:Header><SOAP-ENV:Body" +
                  kEncodingStyle + R"( xmlns:NS2="urn:UServiceWH-ITARN_SERV_WH"><NS2:GetSessions>)"
                  "<Request xsi:type=\"xsd:string\">ID_SECTION=1\x7fID_SESSION=17#</Request>"
                  R"(<Response xsi:type="xsd:string"/><ErrMsg xsi:type="xsd:string"/>)"
                  R"(<ErrCode xsi:type="xsd:int">0</ErrCode></NS2:GetSessions></SOAP-ENV:Body></SOAP-ENV:Envelope>)");
    // The SOAPAction value is the namespace, a hash sign and the operation name, with no quotes
    // added.
    EXPECT_EQ(SoapAction("urn:UServiceWH-ITARN_SERV_WH", "GetSessions"),
              "urn:UServiceWH-ITARN_SERV_WH#GetSessions");

    // Every call of a run carries the login moment, whatever the call.
    const std::string later = WriteRequest(TradingCall("GetLabels", AuthHeader("5F0C2A", loginTime, 180), ""));
    // A later call with another operation and an empty request must carry the identical header,
    // since the header depends only on account, BaseType and login time.
    EXPECT_EQ(HeaderOf(later), HeaderOf(envelope));
    // Without this, two envelopes lacking a header would pass the previous check, because both
    // would give an empty string.
    EXPECT_NE(HeaderOf(envelope), "");
}

TEST(SoapRequest, RecordParametersBecomeMultiReferencesAfterTheCall)
{
    // Add returns the record, which is what lets the calls below be chained.
    Value credentials = Value::Struct({"urn:LoginClasses", "TAuthorisationData"});
    credentials.Add("Login", Value::String("trader"))
        .Add("Password", Value::String("0C9A8074F8640985DA6ABE73BA57ACCD"))
        .Add("IDApplication", Value::String("METAL"))
        .Add("ApplicationVersion", Value::String("1.0.0.1"));
    Value user = Value::Struct({"urn:LoginClasses", "TAuthorizedUserData"});
    user.Add("SessionKey", Value::String("")).Add("IDTrader", Value::Int(0));
    // The header list is empty, so the expected envelope has no Header element at all.
    const RpcMessage call{"urn:LoginIntf-ILogin", "LoginByPassword", {},
                          {{"AuthorisationData", credentials}, {"AuthorizedUserData", user}}};

    // Record parameters are not written inside the operation element: each becomes an href
    // placeholder numbered from 1 in parameter order, and the record itself follows the operation
    // element as a separate element with the matching id, typed with its own namespace prefix NS2.
    EXPECT_EQ(WriteRequest(call),
              kDeclaration + kEnvelopeOpen + "<SOAP-ENV:Body" + kEncodingStyle +
                  R"( xmlns:NS1="urn:LoginIntf-ILogin" xmlns:NS2="urn:LoginClasses">)"
                  R"(<NS1:LoginByPassword><AuthorisationData href="#1"/><AuthorizedUserData href="#2"/>)"
                  R"(</NS1:LoginByPassword><NS2:TAuthorisationData id="1" xsi:type="NS2:TAuthorisationData">)"
                  R"(<Login xsi:type="xsd:string">trader</Login>)"
                  R"(<Password xsi:type="xsd:string">0C9A8074F8640985DA6ABE73BA57ACCD</Password>)"
                  R"(<IDApplication xsi:type="xsd:string">METAL</IDApplication>)"
                  R"(<ApplicationVersion xsi:type="xsd:string">1.0.0.1</ApplicationVersion>)"
                  R"(</NS2:TAuthorisationData><NS2:TAuthorizedUserData id="2" xsi:type="NS2:TAuthorizedUserData">)"
                  R"(<SessionKey xsi:type="xsd:string"/><IDTrader xsi:type="xsd:int">0</IDTrader>)"
                  R"(</NS2:TAuthorizedUserData></SOAP-ENV:Body></SOAP-ENV:Envelope>)");
}

// Builds one name/value record of the certificate namespace, used below as array items.
Value OidRecord(const std::string& name, const std::string& value)
{
    Value record = Value::Struct({"urn:CryptoClasses", "TCertificateOIDRec"});
    record.Add("OIDName", Value::String(name)).Add("OIDValue", Value::String(value));
    return record;
}

TEST(SoapResponse, NestedRecordsAndArraysAreWrittenAsADelphiServerWritesThem)
{
    Value user = Value::Struct({"urn:LoginClasses", "TAuthorizedUserData"});
    user.Add("SessionKey", Value::String("K1")).Add("IDRole", Value::Int(5));
    Value subject = Value::Array({"urn:CryptoClasses", "TCertificateOIDRec"});
    // The second value holds double quotes, which must come out as &quot;, while the Cyrillic text
    // is written as raw UTF-8.
    subject.Append(OidRecord("CN", "Иванов")).Append(OidRecord("O", "ООО \"Сталь\""));
    Value certificate = Value::Struct({"urn:CryptoClasses", "TSignerCertificateData"});
    certificate.Add("SerialNumber", Value::String("01AB"))
        .Add("ValidFrom", Value::Double(45366.5))
        .Add("SubjectInfo", subject)
        .Add("IssuerInfo", Value::Array({"urn:CryptoClasses", "TCertificateOIDRec"}))
        .Add("Extra", Value::Nil());
    const RpcMessage answer{"urn:LoginIntf-ILogin", "LoginByElectronicSignature", {},
                            {{"AuthorizedUserData", user}, {"SignerCertificateData", certificate}}};

    // Arrays stay inline inside their record, but record items become href items whose ids 3 and 4
    // continue after the two top-level records; an empty array is self-closing with a count of
    // [0], a Nil value becomes xsi:nil="true", and 45366.5 is written without trailing zeros.
    EXPECT_EQ(
        WriteResponse(answer),
        kDeclaration + kEnvelopeOpen + "<SOAP-ENV:Body" + kEncodingStyle +
            R"( xmlns:NS1="urn:LoginIntf-ILogin" xmlns:NS2="urn:LoginClasses" xmlns:NS3="urn:CryptoClasses">)"
            R"(<NS1:LoginByElectronicSignatureResponse><AuthorizedUserData href="#1"/>)"
            R"(<SignerCertificateData href="#2"/></NS1:LoginByElectronicSignatureResponse>)"
            R"(<NS2:TAuthorizedUserData id="1" xsi:type="NS2:TAuthorizedUserData">)"
            R"(<SessionKey xsi:type="xsd:string">K1</SessionKey><IDRole xsi:type="xsd:int">5</IDRole>)"
            R"(</NS2:TAuthorizedUserData><NS3:TSignerCertificateData id="2" xsi:type="NS3:TSignerCertificateData">)"
            R"(<SerialNumber xsi:type="xsd:string">01AB</SerialNumber><ValidFrom xsi:type="xsd:double">45366.5</ValidFrom>)"
            R"(<SubjectInfo xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS3:TCertificateOIDRec[2]">)"
            R"(<item href="#3"/><item href="#4"/></SubjectInfo>)"
            R"(<IssuerInfo xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS3:TCertificateOIDRec[0]"/>)"
            R"(<Extra xsi:nil="true"/></NS3:TSignerCertificateData>)"
            R"(<NS3:TCertificateOIDRec id="3" xsi:type="NS3:TCertificateOIDRec">)"
            R"(<OIDName xsi:type="xsd:string">CN</OIDName><OIDValue xsi:type="xsd:string">Иванов</OIDValue>)"
            R"(</NS3:TCertificateOIDRec><NS3:TCertificateOIDRec id="4" xsi:type="NS3:TCertificateOIDRec">)"
            R"(<OIDName xsi:type="xsd:string">O</OIDName><OIDValue xsi:type="xsd:string">ООО &quot;Сталь&quot;</OIDValue>)"
            R"(</NS3:TCertificateOIDRec></SOAP-ENV:Body></SOAP-ENV:Envelope>)");
}

TEST(SoapResponse, ScalarArraysGoWithoutItemTypesAndHeadersOffsetIds)
{
    // An array of a built-in XSD type writes its items inline as bare item elements without
    // xsi:type, unlike record arrays, whose items become references.
    Value numbers = Value::Array(XsdType("int"));
    numbers.Append(Value::Int(3)).Append(Value::Int(5));
    Value record = Value::Struct({"urn:T", "TRec"});
    record.Add("Code", Value::String("A"));
    Value header = Value::Struct({"urn:T", "THead"});
    header.Add("Id", Value::Int(1));
    const std::string envelope = WriteResponse(
        {"urn:T-I", "Get", {{"THead", header}}, {{"return", numbers}, {"Rec", record}}});

    EXPECT_NE(envelope.find(R"(<return xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="xsd:int[2]">)"
                            "<item>3</item><item>5</item></return>"),
              std::string::npos);
    // The header object took id 1, so the record gets 2 (as Delphi counts).
    EXPECT_NE(envelope.find(R"(<Rec href="#2"/>)"), std::string::npos) << envelope;
    // NS3 is expected for the record's namespace even though the header used the same namespace,
    // so prefix numbers, like ids, carry on past those used in the header.
    EXPECT_NE(envelope.find(R"(<NS3:TRec id="2" xsi:type="NS3:TRec">)"), std::string::npos) << envelope;
}

TEST(SoapWrite, TextTravelsExactlyOrIsRefused)
{
    // The text has leading and trailing blanks, every XML special character, a carriage return
    // that an XML reader would otherwise fold into a line feed, a tab, DEL and multi-byte UTF-8;
    // reading back must return the same bytes, so nothing may be trimmed or normalised.
    const std::string tricky = "  a & b < c > d \"q\" 'a'\r\nline\ttab é\x7f Лист г/к\xdf\xbf€  ";
    const RpcMessage call{"urn:T-I", "Send", {}, {{"Text", Value::String(tricky)}}};
    EXPECT_EQ(ReadRequest(WriteRequest(call)).Find("Text")->AsString(), tricky);

    // Each of these holds either a control character XML 1.0 cannot carry or bytes that do not
    // form a character XML accepts in UTF-8; writing must throw std::invalid_argument rather than
    // produce an envelope the peer cannot parse.
    for (const std::string& bad :
         {"a\x01z"s, "bell\x07"s, "\xff"s, "\xc3"s, "\xd0z"s, "\xc0\x80"s, "\xed\xa0\x80"s, "\xef\xbf\xbe"s}) {
        EXPECT_THROW(WriteRequest({"urn:T-I", "Send", {}, {{"Text", Value::String(bad)}}}),
                     std::invalid_argument);
    }
}

// A text a trader types goes through the request builder first: whatever it
// lets pass must also travel in the XML of the call, or the call would fail
// after the window had taken the text as sendable.
TEST(SoapWrite, EveryRequestTheBuilderBuildsCanBeWritten)
{
    // Tries every ASCII byte between two letters and skips those the builder refuses, so the test
    // checks only that the set the builder accepts fits inside the set the writer accepts.
    for (int byte = 0; byte < 0x80; ++byte) {
        core::RequestBuilder builder;
        builder.AddText("MSG_TEXT", "a" + std::string(1, static_cast<char>(byte)) + "z");
        if (!builder.RefusedKey().empty())
            continue;
        const std::string request = builder.Build();
        const RpcMessage call{"urn:T-I", "SendMessage", {}, {{"Request", Value::String(request)}}};
        // The outer check catches a refusal by the writer and the inner one a byte that is written
        // but reads back changed; the byte value is logged with any failure.
        EXPECT_NO_THROW(EXPECT_EQ(ReadRequest(WriteRequest(call)).Find("Request")->AsString(), request)) << byte;
    }
}

TEST(SoapAction, NamespaceIsTakenFromAnyHeaderSpelling)
{
    // Surrounding quotes and blanks are stripped and everything from the hash sign on is dropped;
    // without a hash sign the whole value is the namespace, and empty quotes give an empty
    // namespace.
    EXPECT_EQ(SoapActionNamespace("\"urn:UServiceWH-ITARN_SERV_WH#GetSessions\""), "urn:UServiceWH-ITARN_SERV_WH");
    EXPECT_EQ(SoapActionNamespace(" urn:LoginIntf-ILogin#GetTempKey "), "urn:LoginIntf-ILogin");
    EXPECT_EQ(SoapActionNamespace("\"urn:X\""), "urn:X");
    EXPECT_EQ(SoapActionNamespace("\"\""), "");
    EXPECT_EQ(SoapActionNamespace(""), "");
}

// The GetInfo answer of a Delphi server with its default options, as laid out
// in the wire notes (pretty-printed there; peers may send whitespace too).
constexpr std::string_view kDelphiGetInfoResponse = R"(<?xml version="1.0"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">
<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"
    xmlns:NS1="urn:TestIntf-ITestService" xmlns:NS2="urn:TestIntf">
  <NS1:GetInfoResponse><return href="#1"/></NS1:GetInfoResponse>
  <NS2:TInfo id="1" xsi:type="NS2:TInfo">
    <Name xsi:type="xsd:string">Wheat</Name><Count xsi:type="xsd:int">3</Count>
    <Active xsi:type="xsd:boolean">true</Active><Price xsi:type="xsd:double">1234.5</Price>
    <Updated xsi:type="xsd:dateTime">2024-03-15T10:30:00.000+03:00</Updated>
  </NS2:TInfo>
</SOAP-ENV:Body>
</SOAP-ENV:Envelope>)";

TEST(SoapReadResponse, DelphiRecordResultIsFollowedThroughItsReference)
{
    // The answer element GetInfoResponse gives the operation GetInfo with the Response suffix
    // removed, and its namespace gives ns.
    const RpcMessage answer = ReadResponse(std::string(kDelphiGetInfoResponse));
    EXPECT_EQ(answer.ns, "urn:TestIntf-ITestService");
    EXPECT_EQ(answer.operation, "GetInfo");
    // ASSERT stops the test here so a missing result is not dereferenced below.
    ASSERT_NE(answer.Return(), nullptr);
    const Value& info = *answer.Return();
    EXPECT_EQ(info.Kind(), ValueKind::Struct);
    EXPECT_EQ(info.Type(), (QName{"urn:TestIntf", "TInfo"}));
    EXPECT_EQ(info.At("Name").AsString(), "Wheat");
    EXPECT_EQ(info.At("Count").AsInt(), 3);
    EXPECT_TRUE(info.At("Active").AsBoolean());
    // An exact comparison is sound because 1234.5 is exactly representable as a double.
    EXPECT_EQ(info.At("Price").AsDouble(), 1234.5);
    // 10:30 at +03:00 must read back as 07:30 UTC, so the reader applies the offset rather than
    // keeping the local clock time.
    EXPECT_EQ(info.At("Updated").AsDateTime(), sys_days{2024y / March / 15} + 7h + 30min);
    EXPECT_EQ(info.At("Updated").Type(), XsdType("dateTime"));
}

TEST(SoapReadResponse, ScalarResultAndInOutParametersByName)
{
    // Here the result is a scalar written inline, and the in-out parameters follow it as siblings
    // in the answer element.
    const RpcMessage answer = ReadResponse(
        kDeclaration + kEnvelopeOpen + "<SOAP-ENV:Body" + kEncodingStyle +
        R"( xmlns:NS1="urn:UServiceWH-ITARN_SERV_WH"><NS1:GetMetalSaleDemandsResponse>)"
        R"(<return xsi:type="xsd:boolean">true</return><Response xsi:type="xsd:string">  ID=1#  </Response>)"
        R"(<AllCount xsi:type="xsd:int">120</AllCount><FindCount xsi:type="xsd:int">36</FindCount>)"
        R"(<ErrMsg xsi:type="xsd:string"/><ErrCode xsi:type="xsd:int">0</ErrCode>)"
        "</NS1:GetMetalSaleDemandsResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    EXPECT_TRUE(answer.Return()->AsBoolean());
    // Leading and trailing blanks of a string value are kept.
    EXPECT_EQ(answer.Find("Response")->AsString(), "  ID=1#  ");  // strings are never trimmed
    EXPECT_EQ(answer.Find("AllCount")->AsInt(), 120);
    EXPECT_EQ(answer.Find("FindCount")->AsInt(), 36);
    EXPECT_EQ(answer.Find("ErrMsg")->AsString(), "");
    // Find compares names with case, so the lower-case spelling finds nothing.
    EXPECT_EQ(answer.Find("errcode"), nullptr);  // out parameters are matched exactly
    // All six elements count as parts, the return value included.
    EXPECT_EQ(answer.parts.size(), 6u);
}

TEST(SoapReadResponse, ReferencesAreFollowedWhereverTheirTargetsStand)
{
    // gSOAP and SOAP::Lite refer to every occurrence of a shared value; legacy
    // Delphi servers put targets inside the answer element; a target may also
    // carry its data at its first occurrence and be referred to later.
    const std::string envelope = R"(<?xml version="1.0" encoding="UTF-8"?>
<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"
    xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:i="http://www.w3.org/2001/XMLSchema-instance"
    xmlns:enc="http://schemas.xmlsoap.org/soap/encoding/" xmlns:t="urn:TestIntf">
 <env:Body>
  <r:GetRecordsResponse xmlns:r="urn:TestIntf-ITestService">
   <return i:type="enc:Array" enc:arrayType="t:TRec[3]">
     <item href="#_2"/><item href="#ref-1"/><item href="#_2"/>
   </return>
   <Inline id="7" i:type="t:TRec"><Code i:type="xs:string">I7</Code></Inline>
   <Again href="#7"/>
   <Legacy href="#L1"/>
   <t:TRec id="L1" i:type="t:TRec"><Code i:type="xs:string">L1</Code><Next href="#L2"/></t:TRec>
   <t:TRec id="L2" i:type="t:TRec"><Code i:type="xs:string">L2</Code></t:TRec>
  </r:GetRecordsResponse>
  <id id="_2" i:type="t:TRec"><Code i:type="xs:string">B2</Code><Child href="#ref-9"/></id>
  <multiRef id="ref-1" i:type="t:TRec"><Code i:type="xs:string">A1</Code></multiRef>
  <t:TChild id="ref-9" i:type="t:TChild"><Depth i:type="xs:int">2</Depth></t:TChild>
 </env:Body>
</env:Envelope>)";
    const RpcMessage answer = ReadResponse(envelope);

    // Inline is a part although it carries an id, while the L1 and L2 targets standing inside the
    // answer element are not parts.
    ASSERT_EQ(answer.parts.size(), 4u);
    EXPECT_EQ(answer.parts[0].name, "return");
    EXPECT_EQ(answer.parts[1].name, "Inline");
    EXPECT_EQ(answer.parts[2].name, "Again");
    EXPECT_EQ(answer.parts[3].name, "Legacy");

    const Value& records = *answer.Return();
    EXPECT_EQ(records.Kind(), ValueKind::Array);
    // An array's Type is its item type, taken from arrayType with the [3] count removed.
    EXPECT_EQ(records.Type(), (QName{"urn:TestIntf", "TRec"}));
    ASSERT_EQ(records.Members().size(), 3u);
    // Items 0 and 2 both refer to _2, and each reads as a copy with the same content.
    const char* codes[] = {"B2", "A1", "B2"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records.Members()[i].value.At("Code").AsString(), codes[i]);
    }
    // The target _2 itself refers on to ref-9, so references are followed through more than one
    // level.
    EXPECT_EQ(records.Members()[0].value.At("Child").At("Depth").AsInt(), 2);
    EXPECT_EQ(records.Members()[0].value.At("Child").Type(), (QName{"urn:TestIntf", "TChild"}));
    EXPECT_EQ(answer.Find("Inline")->At("Code").AsString(), "I7");
    // Again follows #7 to the element that carried its data inline under the name Inline.
    EXPECT_EQ(answer.Find("Again")->At("Code").AsString(), "I7");
    // Legacy leads to L1, whose Next leads to L2, both standing inside the answer element.
    EXPECT_EQ(answer.Find("Legacy")->At("Next").At("Code").AsString(), "L2");
}

TEST(SoapReadResponse, NilEmptyAndUntypedValues)
{
    const RpcMessage answer = ReadResponse(R"(<?xml version="1.0"?>
<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsi99="http://www.w3.org/1999/XMLSchema-instance"
    xmlns:xsd99="http://www.w3.org/1999/XMLSchema" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
    xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">
<soap:Body><GetResponse xmlns="urn:T-I">
  <return xsi:nil="true"/>
  <NilOne xsi:nil="1" xsi:type="xsd:string">ignored</NilOne>
  <Null xsi99:null="1"/>
  <Empty/>
  <Blank>   </Blank>
  <Old xsi99:type="xsd99:int"> 5 </Old>
  <NoItems xsi:type="soapenc:Array" soapenc:arrayType="xsd:string[0]"/>
  <Untyped><item>x</item><item>y</item></Untyped>
  <Words soapenc:arrayType="xsd:string[2]"><item>a</item><item xsi:nil="true"/></Words>
  <Text><![CDATA[<not markup> &amp;]]> &#233;&amp;</Text>
</GetResponse></soap:Body></soap:Envelope>)");

    EXPECT_EQ(answer.ns, "urn:T-I");
    EXPECT_TRUE(answer.Return()->IsNil());
    // xsi:nil="1" makes the value nil even though the element also has a type and text.
    EXPECT_TRUE(answer.Find("NilOne")->IsNil());
    // The null attribute of the older 1999 instance namespace is also read as nil.
    EXPECT_TRUE(answer.Find("Null")->IsNil());
    // An empty element without type is an empty scalar string, not nil.
    EXPECT_EQ(answer.Find("Empty")->Kind(), ValueKind::Scalar);
    EXPECT_EQ(answer.Find("Empty")->AsString(), "");
    // Whitespace-only content is kept as it stands.
    EXPECT_EQ(answer.Find("Blank")->AsString(), "   ");
    EXPECT_EQ(answer.Find("Old")->Type(), XsdType("int"));
    // The 1999 schema namespace is recognised as the XSD namespace, and the blanks around 5 do not
    // stop it from reading as an int.
    EXPECT_EQ(answer.Find("Old")->AsInt(), 5);
    EXPECT_EQ(answer.Find("NoItems")->Kind(), ValueKind::Array);
    EXPECT_TRUE(answer.Find("NoItems")->Members().empty());
    // Without type information a list of items can only be a record; its
    // members are still the items in order.
    ASSERT_EQ(answer.Find("Untyped")->Members().size(), 2u);
    EXPECT_EQ(answer.Find("Untyped")->Members()[1].value.AsString(), "y");
    const Value& words = *answer.Find("Words");
    EXPECT_EQ(words.Kind(), ValueKind::Array);
    // arrayType alone, without xsi:type, makes the element an array, with the item type taken from
    // it.
    EXPECT_EQ(words.Type(), XsdType("string"));
    EXPECT_EQ(words.Members()[0].value.AsString(), "a");
    EXPECT_TRUE(words.Members()[1].value.IsNil());
    // CDATA content is kept literally, so its &amp; stays as text, while the character reference
    // and entity outside it are decoded to é and &.
    EXPECT_EQ(answer.Find("Text")->AsString(), "<not markup> &amp; é&");
}

TEST(SoapReadResponse, NamespacesAreResolvedWhereEachNameStands)
{
    // suds binds one prefix to another namespace on a descendant; a BOM and an
    // encoding declaration may precede the envelope.
    const RpcMessage answer = ReadResponse("\xEF\xBB\xBF" R"(<?xml version='1.0' encoding='UTF-8'?>
<ns0:Envelope xmlns:ns0="http://schemas.xmlsoap.org/soap/envelope/" xmlns:ns1="urn:A"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <ns0:Body>
    <ns1:GetResponse>
      <return xmlns:ns1="urn:B" xsi:type="ns1:TRec"><Code>x</Code></return>
    </ns1:GetResponse>
  </ns0:Body>
</ns0:Envelope>)");
    // ns comes from the binding of ns1 in force on the answer element.
    EXPECT_EQ(answer.ns, "urn:A");
    // On return the prefix ns1 is rebound, so its type must resolve to urn:B, not urn:A.
    EXPECT_EQ(answer.Return()->Type(), (QName{"urn:B", "TRec"}));
    EXPECT_EQ(answer.Return()->At("Code").AsString(), "x");
}

// The short fault of a Delphi dispatcher, with the message inserted as it is.
std::string DelphiDispatchFault(const std::string& message)
{
    // The message is pasted in unescaped, the declaration mixes quote styles, and blanks stand
    // between elements, as the reader has to accept.
    return R"(<?xml version="1.0" encoding='UTF-8'?> <SOAP-ENV:Envelope )"
           R"(xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" ><SOAP-ENV:Body> )"
           R"(<SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode><faultstring>)" +
           message + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TEST(SoapReadResponse, FaultsBecomeServiceFaultsWhateverTheirSpelling)
{
    // A code in the envelope namespace is reported with the SOAP-ENV prefix whatever prefix the
    // body used, a code in another namespace keeps its spelling, and an empty faultstring with a
    // detail reports the detail's inner markup as the message.
    const struct {
        std::string body;
        std::string faultString;
        std::string faultCode;
    } cases[] = {
        {WriteFault("Сессия истекла"), "Сессия истекла", "SOAP-ENV:Server"},
        {WriteFault("A & B <c>", "SOAP-ENV:Client"), "A & B <c>", "SOAP-ENV:Client"},
        {WriteDispatchFault("No interface & no action"), "No interface & no action", "SOAP-ENV:Server"},
        // A bare "&" in Delphi's unescaped dispatch fault is read as the text it is.
        {DelphiDispatchFault("Tom & Jerry"), "Tom & Jerry", "SOAP-ENV:Server"},
        {R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
         R"(<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Ошибка</faultstring>)"
         R"(<faultactor>http://127.0.0.1/</faultactor></soap:Fault></soap:Body></soap:Envelope>)",
         "Ошибка", "SOAP-ENV:Server"},
        {R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body><e:Fault>)"
         R"(<faultcode xmlns:x="urn:mine">x:Refused</faultcode><faultstring/>)"
         R"(<detail><x:EMyError xmlns:x="urn:MyUnit"><ErrorCode>42</ErrorCode></x:EMyError></detail>)"
         R"(</e:Fault></e:Body></e:Envelope>)",
         R"(<x:EMyError xmlns:x="urn:MyUnit"><ErrorCode>42</ErrorCode></x:EMyError>)", "x:Refused"},
    };
    for (const auto& c : cases) {
        try {
            ReadResponse(c.body);
            // Reached only when ReadResponse returned instead of throwing.
            ADD_FAILURE() << "no fault raised for " << c.body;
        } catch (const ServiceFault& fault) {
            EXPECT_EQ(fault.what(), c.faultString);
            EXPECT_EQ(fault.FaultCode(), c.faultCode);
        }
    }
}

TEST(SoapFault, StatusFollowsWhereTheFaultArose)
{
    // An operation fault is answered with 200 and a dispatch fault with 500, unless the second
    // argument is true, which gives 200 for both.
    EXPECT_EQ(FaultHttpStatus(FaultOrigin::Operation), 200);
    EXPECT_EQ(FaultHttpStatus(FaultOrigin::Dispatch), 500);
    EXPECT_EQ(FaultHttpStatus(FaultOrigin::Dispatch, true), 200);
    EXPECT_EQ(FaultHttpStatus(FaultOrigin::Operation, true), 200);
    // A fault text that XML cannot carry is still written (damaged, not lost).
    EXPECT_THROW(ReadResponse(WriteFault("bad\x01text\xff")), ServiceFault);
}

// Fails if the body is accepted; otherwise it requires a MalformedMessage TransportError whose
// message contains quoted, and an empty quoted matches any message.
void ExpectMalformed(std::string_view body, const std::string& quoted)
{
    try {
        ReadResponse(std::string(body));
        ADD_FAILURE() << "accepted: " << body.substr(0, 200);
    } catch (const TransportError& error) {
        EXPECT_EQ(error.Failure(), TransportFailure::MalformedMessage);
        EXPECT_NE(std::string(error.what()).find(quoted), std::string::npos) << error.what();
    }
}

TEST(SoapReadResponse, BodiesThatAreNoEnvelopeAreTransportErrorsCarryingTheText)
{
    // A plain-text body is quoted in the error as it stands.
    ExpectMalformed("Internal Server Error", "Internal Server Error");
    // An empty body yields a fixed message instead of a quote.
    ExpectMalformed("", "не является документом XML");
    ExpectMalformed("<html><body><h1>502 Bad Gateway</h1></body></html>", "502 Bad Gateway");
    // Delphi's dispatcher inserts the message unescaped; a "<" in it breaks the XML.
    ExpectMalformed(DelphiDispatchFault("Access violation at <address>"),
                    "<faultstring>Access violation at <address>");
    // The body cut off at 400 bytes ends inside an element; the quote must start from its
    // declaration.
    ExpectMalformed(kDelphiGetInfoResponse.substr(0, 400), "<?xml");
    // An envelope in the SOAP 1.2 namespace is refused as no SOAP 1.1 envelope.
    ExpectMalformed(R"(<Envelope xmlns="http://www.w3.org/2003/05/soap-envelope"><Body/></Envelope>)",
                    "не является конвертом SOAP 1.1");
    // An envelope with a Header but no Body is refused.
    ExpectMalformed(R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Header/></e:Envelope>)",
                    "конвертом");
    // A Body holding only whitespace has no answer element and is refused.
    ExpectMalformed(R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body> </e:Body></e:Envelope>)",
                    "нет результата");
    // A long body is quoted only in part.
    const std::string page = "<p>" + std::string(100000, 'x');
    try {
        ReadResponse(page);
    } catch (const TransportError& error) {
        EXPECT_LT(std::string(error.what()).size(), 2000u);
    }
}

std::string WrapResult(const std::string& result, const std::string& afterResponse = "")
{
    return R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/")"
           R"( xmlns:i="http://www.w3.org/2001/XMLSchema-instance"><e:Body><R>)" +
           result + "</R>" + afterResponse + "</e:Body></e:Envelope>";
}

TEST(SoapReadResponse, HostileEnvelopesAreRefusedWithoutHarm)
{
    // 100,000 unclosed tags make the document not well-formed, so any message is accepted.
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    ExpectMalformed(WrapResult("<return>" + deep + "</return>"), "");  // unclosed: not XML
    std::string closedDeep = deep;
    for (int i = 0; i < 100000; ++i) {
        closedDeep += "</a>";
    }
    // Once the same nesting is closed the XML is well-formed, so the refusal must come from the
    // reader's depth limit.
    ExpectMalformed(WrapResult("<return>" + closedDeep + "</return>"), "глубоко");

    // Each level refers twice to the next: 2^25 values if copied blindly.
    std::string targets;
    // Levels 0 to 24 each refer twice to the next level, so following them by copying would build
    // 2^25 = 33,554,432 leaf values; the reader must stop at its budget.
    for (int level = 0; level < 25; ++level) {
        targets += "<m id=\"" + std::to_string(level) + "\"><x href=\"#" + std::to_string(level + 1) +
                   "\"/><y href=\"#" + std::to_string(level + 1) + "\"/></m>";
    }
    targets += "<m id=\"25\">end</m>";
    ExpectMalformed(WrapResult(R"(<return href="#0"/>)", targets), "сверх");

    // Two targets referring to each other, and below one referring to itself, must be reported as
    // a cycle instead of recursing forever.
    ExpectMalformed(WrapResult(R"(<return href="#a"/>)", R"(<m id="a"><n href="#b"/></m><m id="b"><n href="#a"/></m>)"),
                    "цикл");
    ExpectMalformed(WrapResult(R"(<return href="#a"/>)", R"(<m id="a"><n href="#a"/></m>)"), "цикл");
    // A reference with no matching id is refused, and the message names the missing reference.
    ExpectMalformed(WrapResult(R"(<return href="#nowhere"/>)"), "#nowhere");
    // A reference that is not a local #id is refused as pointing outside the message.
    ExpectMalformed(WrapResult(R"(<return href="http://example.org/x"/>)"), "за пределы");
    // One byte over kMaxEnvelopeBytes is refused before any parsing.
    ExpectMalformed(std::string(kMaxEnvelopeBytes + 1, ' '), "слишком велик");

    // Each copy of one large element is small beside the message, but the
    // copies together would be many times its size.
    std::string copies;
    // 200 copies of a 65,536-byte element come to 13,107,200 bytes from a body of about 68 KB, so
    // the budget must count the copies, not only the input size.
    for (int i = 0; i < 200; ++i) {
        copies += R"(<c href="#big"/>)";
    }
    ExpectMalformed(WrapResult("<return>" + copies + "</return>",
                               R"(<s id="big">)" + std::string(64 * 1024, 'x') + "</s>"),
                    "сверх");

    // A document type declaration is refused whatever it declares: entities
    // are never expanded, nor left in the values as text.
    ExpectMalformed(R"(<?xml version="1.0"?><!DOCTYPE e:Envelope [<!ENTITY xxe SYSTEM "file:///etc/passwd">)"
                    R"(<!ENTITY big "BIGBIGBIG">]>)" +
                        WrapResult("<return>&xxe;&big;</return>"),
                    "DTD");
    // Even an empty document type declaration is refused.
    ExpectMalformed("<!DOCTYPE e:Envelope>" + WrapResult("<return>1</return>"), "DTD");
}

TEST(SoapReadResponse, OddNamesAndTypesReadSoThatTheyWriteBackTheSame)
{
    // A type that is no qualified name names no type; an element name with
    // several colons is read as its last part.
    for (const char* type : {"x:d:string", "x:   !", "a\"b", "1abc", ":", "x:"}) {
        SCOPED_TRACE(type);
        const RpcMessage answer = ReadResponse(WrapResult(std::string("<return i:type='") + type +
                                                          "'>text</return><a:b:c>1</a:b:c>"));
        ASSERT_EQ(answer.parts.size(), 2u);
        // A type that is no valid qualified name gives an empty QName, while the text still reads
        // as the value.
        EXPECT_EQ(answer.parts[0].value.Type(), QName{});
        EXPECT_EQ(answer.parts[0].value.AsString(), "text");
        EXPECT_EQ(answer.parts[1].name, "c");
        const std::string written = WriteResponse(answer);
        // Writing the read message, then reading and writing it once more, must give the same
        // text, so whatever the reader makes of odd input is stable.
        EXPECT_EQ(WriteResponse(ReadResponse(written)), written);
    }
}

TEST(SoapReadResponse, SharedElementsAreCopiedWithinTheBudget)
{
    // A few references to one element, as a foreign stack that shares equal
    // values writes them, read as copies.
    std::string copies;
    // Eight copies of a 1000-byte element come to 8000 bytes, which must stay within the budget;
    // each member is a full copy of the shared text.
    for (int i = 0; i < 8; ++i) {
        copies += R"(<c href="#s"/>)";
    }
    const RpcMessage answer =
        ReadResponse(WrapResult("<return>" + copies + "</return>", R"(<s id="s">)" + std::string(1000, 'y') + "</s>"));
    ASSERT_EQ(answer.Return()->Members().size(), 8u);
    for (const Member& copy : answer.Return()->Members()) {
        EXPECT_EQ(copy.value.AsString(), std::string(1000, 'y'));
    }
}

TEST(SoapReadRequest, DelphiClientRequestIsReadWithItsHeaderAndParameters)
{
    // The wire notes' example request of a Delphi client (D7 layout: the
    // operation's namespace declared on the operation element itself).
    const RpcMessage call = ReadRequest(R"(<?xml version="1.0"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">
  <SOAP-ENV:Header SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xmlns:NS1="urn:TestIntf">
    <NS1:TAuthHeader xsi:type="NS1:TAuthHeader">
      <Login xsi:type="xsd:string">user1</Login>
      <SessionId xsi:type="xsd:int">1234</SessionId>
      <Stamp xsi:type="xsd:dateTime">2024-03-15T10:30:00.000+03:00</Stamp>
    </NS1:TAuthHeader>
  </SOAP-ENV:Header>
  <SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xmlns:NS2="urn:TestIntf">
    <NS1:Process xmlns:NS1="urn:TestIntf-ITestService">
      <sText xsi:type="xsd:string">abc &amp; é</sText>
      <iNum xsi:type="xsd:int">42</iNum>
      <bFlag xsi:type="xsd:boolean">true</bFlag>
      <dValue xsi:type="xsd:double">1.5</dValue>
      <Rec href="#1"/>
      <Counter xsi:type="xsd:int">7</Counter>
    </NS1:Process>
    <NS2:TRec id="1" xsi:type="NS2:TRec"><Code xsi:type="xsd:string">A1</Code></NS2:TRec>
  </SOAP-ENV:Body>
</SOAP-ENV:Envelope>)");

    EXPECT_EQ(call.ns, "urn:TestIntf-ITestService");
    EXPECT_EQ(call.operation, "Process");
    const Value* header = call.Header("TAuthHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Type(), (QName{"urn:TestIntf", "TAuthHeader"}));
    EXPECT_EQ(header->At("Login").AsString(), "user1");
    EXPECT_EQ(header->At("SessionId").AsInt(), 1234);
    EXPECT_EQ(header->At("Stamp").AsDateTime(), sys_days{2024y / March / 15} + 7h + 30min);
    // FindNoCase ignores case, and the &amp; entity is decoded to an ampersand.
    EXPECT_EQ(call.FindNoCase("STEXT")->AsString(), "abc & é");
    EXPECT_EQ(call.FindNoCase("inum")->AsInt(), 42);
    EXPECT_TRUE(call.FindNoCase("bFlag")->AsBoolean());
    EXPECT_EQ(call.FindNoCase("dValue")->AsDouble(), 1.5);
    EXPECT_EQ(call.FindNoCase("rec")->At("Code").AsString(), "A1");
    EXPECT_EQ(call.FindNoCase("counter")->AsInt(), 7);
    // Matching is on the whole name, so Text does not find sText.
    EXPECT_EQ(call.FindNoCase("Text"), nullptr);
}

TEST(SoapReadRequest, WhatOurClientWritesOurServerReadsBack)
{
    // With an offset of 0 and no milliseconds, the time must read back exactly equal to loginTime.
    const auto loginTime = sys_days{2024y / March / 15} + 7h + 30min;
    const RpcMessage sent = TradingCall("GetMetalSaleDemands", AuthHeader("K", loginTime, 0), "PAGE=1#");
    const RpcMessage received = ReadRequest(WriteRequest(sent));
    EXPECT_EQ(received.ns, sent.ns);
    EXPECT_EQ(received.operation, "GetMetalSaleDemands");
    EXPECT_EQ(received.Header("TAuthHeader")->At("TimeStamp").AsDateTime(), loginTime);
    EXPECT_EQ(received.Header("TAuthHeader")->At("BaseType").AsInt(), 1);
    // The four body parameters come back in the order they were written, with the header kept
    // separately.
    ASSERT_EQ(received.parts.size(), 4u);
    EXPECT_EQ(received.parts[0].name, "Request");
    EXPECT_EQ(received.parts[0].value.AsString(), "PAGE=1#");
    // ErrCode keeps its int type after the round trip.
    EXPECT_EQ(received.parts[3].value.Type(), XsdType("int"));

    // Each record holds an empty nested record, which is written as its own multi-reference.
    Value records = Value::Array({"urn:T", "TRec"});
    for (const char* code : {"A", "B"}) {
        Value record = Value::Struct({"urn:T", "TRec"});
        record.Add("Code", Value::String(code)).Add("Inner", Value::Struct({"urn:T", "TInner"}));
        records.Append(record);
    }
    const RpcMessage answer =
        ReadResponse(WriteResponse({"urn:T-I", "List", {}, {{"return", records}, {"Count", Value::Int(2)}}}));
    EXPECT_EQ(answer.operation, "List");
    ASSERT_EQ(answer.Return()->Members().size(), 2u);
    EXPECT_EQ(answer.Return()->Members()[1].value.At("Code").AsString(), "B");
    // The empty nested record still reads back as a Struct, not as an empty scalar.
    EXPECT_EQ(answer.Return()->Members()[1].value.At("Inner").Kind(), ValueKind::Struct);
    EXPECT_EQ(answer.Find("Count")->AsInt(), 2);
}

}  // namespace
}  // namespace ardvion::service
