// Interoperation with an independent SOAP 1.1 stack: Perl SOAP::Lite writes
// envelopes our reader must understand, and reads the envelopes we write.

#include "../support/missing_program.h"
#include "service/errors.h"
#include "service/soap_envelope.h"
#include "soap_test_print.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace ardvion::service {
namespace {

using namespace std::chrono;
using nlohmann::json;

// Runs the peer script; its standard output, or nothing when it failed.
std::optional<std::string> RunPeer(const std::string& arguments)
{
    const std::string command = "perl '" SOAP_LITE_PEER "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

class SoapLiteInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("perl -MSOAP::Lite -MJSON::PP -e 1 >/dev/null 2>&1") != 0) {
            return ardvion::test_support::MissingProgram(
                "Perl's SOAP::Lite (Debian package libsoap-lite-perl)");
        }
    }

    static std::string Written(const std::string& mode)
    {
        const auto envelope = RunPeer(mode);
        EXPECT_TRUE(envelope.has_value()) << "SOAP::Lite failed to write " << mode;
        return envelope.value_or("");
    }

    // What SOAP::Lite understood of our envelope.
    static json Understood(const std::string& envelope)
    {
        const auto path = std::filesystem::temp_directory_path() /
                          ("soap-interop-" + std::to_string(::getpid()) + ".xml");
        std::ofstream(path, std::ios::binary) << envelope;
        const auto output = RunPeer("read '" + path.string() + "'");
        std::filesystem::remove(path);
        EXPECT_TRUE(output.has_value()) << "SOAP::Lite could not read:\n" << envelope;
        return output ? json::parse(*output) : json::object();
    }
};

// The parameters the peer script sends in both its request and its response.
void ExpectPeerParameters(const RpcMessage& message)
{
    EXPECT_EQ(message.Find("sText")->AsString(), "Сталь & <лист>");
    EXPECT_EQ(message.Find("iNum")->AsInt(), 42);
    EXPECT_EQ(message.Find("Empty")->AsString(), "");
    EXPECT_TRUE(message.Find("Missing")->IsNil());

    const Value& record = *message.Find("Rec");
    EXPECT_EQ(record.Type(), (QName{"urn:TestIntf", "TRec"}));
    EXPECT_EQ(record.At("Code").AsString(), "A1");
    EXPECT_EQ(record.At("Title").AsString(), "Alpha");

    const Value& records = *message.Find("Records");
    EXPECT_EQ(records.Kind(), ValueKind::Array);
    EXPECT_EQ(records.Type(), (QName{"urn:TestIntf", "TRec"}));
    ASSERT_EQ(records.Members().size(), 2u);
    EXPECT_EQ(records.Members()[0].value.At("Code").AsString(), "B2");
    EXPECT_EQ(records.Members()[1].value.At("Title").AsString(), "Gamma");

    const Value& numbers = *message.Find("Numbers");
    ASSERT_EQ(numbers.Members().size(), 3u);
    EXPECT_EQ(numbers.Members()[2].value.AsInt(), 15);

    // One record sent twice: SOAP::Lite refers to it from both places.
    for (const char* name : {"First", "Second"}) {
        EXPECT_EQ(message.Find(name)->At("Code").AsString(), "S1") << name;
        EXPECT_EQ(message.Find(name)->At("Title").AsString(), "Shared") << name;
    }
}

TEST_F(SoapLiteInterop, OurServerReadsItsRequest)
{
    const RpcMessage call = ReadRequest(Written("write-request"));
    EXPECT_EQ(call.ns, "urn:TestIntf-ITestService");
    EXPECT_EQ(call.operation, "Process");
    const Value* header = call.Header("TAuthHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->At("Account").AsString(), "key-7");
    EXPECT_EQ(header->At("BaseType").AsInt(), 1);
    EXPECT_EQ(header->At("TimeStamp").AsDateTime(), sys_days{2024y / March / 15} + 7h + 30min);
    ExpectPeerParameters(call);
}

TEST_F(SoapLiteInterop, OurClientReadsItsResponse)
{
    const RpcMessage answer = ReadResponse(Written("write-response"));
    EXPECT_EQ(answer.operation, "Process");
    EXPECT_EQ(answer.Return()->AsDouble(), 2.5);
    EXPECT_EQ(answer.Find("Counter")->AsInt(), 8);
    ExpectPeerParameters(answer);
}

TEST_F(SoapLiteInterop, OurClientReadsItsFault)
{
    try {
        ReadResponse(Written("write-fault"));
        ADD_FAILURE() << "no fault raised";
    } catch (const ServiceFault& fault) {
        EXPECT_STREQ(fault.what(), "Сессия истекла & закрыта");
        EXPECT_EQ(fault.FaultCode(), "SOAP-ENV:Server");
    }
}

Value Record(const std::string& code, const std::string& title)
{
    Value record = Value::Struct({"urn:TestIntf", "TRec"});
    record.Add("Code", Value::String(code)).Add("Title", Value::String(title));
    return record;
}

RpcMessage OurMessage(const std::string& operation)
{
    Value header = Value::Struct({"urn:UServiceWH", "TAuthHeader"});
    header.Add("Account", Value::String("5F0C2A"))
        .Add("BaseType", Value::Int(1))
        .Add("TimeStamp", Value::DateTime(sys_days{2024y / March / 15} + 7h + 30min, 180));
    Value numbers = Value::Array(XsdType("int"));
    numbers.Append(Value::Int(3)).Append(Value::Int(5));
    Value records = Value::Array({"urn:TestIntf", "TRec"});
    records.Append(Record("B2", "Beta")).Append(Record("C3", "Гамма"));
    return {"urn:TestIntf-ITestService",
            operation,
            {{"TAuthHeader", header}},
            {{"sText", Value::String("Сталь & <лист>")},
             {"iNum", Value::Int(42)},
             {"Empty", Value::String("")},
             {"Missing", Value::Nil()},
             {"Rec", Record("A1", "Alpha")},
             {"Records", records},
             {"Numbers", numbers}}};
}

void ExpectOurParameters(const json& parts, std::size_t first)
{
    ASSERT_GE(parts.size(), first + 7) << parts.dump();
    const char* names[] = {"sText", "iNum", "Empty", "Missing", "Rec", "Records", "Numbers"};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(parts[first + i]["name"], names[i]);
    }
    EXPECT_EQ(parts[first]["value"], "Сталь & <лист>");
    EXPECT_EQ(parts[first + 1]["value"], "42");
    EXPECT_EQ(parts[first + 2]["value"], "");
    EXPECT_TRUE(parts[first + 3]["value"].is_null());
    EXPECT_EQ(parts[first + 4]["value"], (json{{"Code", "A1"}, {"Title", "Alpha"}, {"__class", "TRec"}}));
    EXPECT_EQ(parts[first + 5]["value"],
              (json::array({{{"Code", "B2"}, {"Title", "Beta"}, {"__class", "TRec"}},
                            {{"Code", "C3"}, {"Title", "Гамма"}, {"__class", "TRec"}}})));
    EXPECT_EQ(parts[first + 6]["value"], (json::array({"3", "5"})));
}

TEST_F(SoapLiteInterop, ItReadsOurRequest)
{
    const json understood = Understood(WriteRequest(OurMessage("Process")));
    EXPECT_EQ(understood["call"]["name"], "Process");
    EXPECT_EQ(understood["call"]["uri"], "urn:TestIntf-ITestService");
    ASSERT_EQ(understood["headers"].size(), 1u);
    EXPECT_EQ(understood["headers"][0]["name"], "TAuthHeader");
    EXPECT_EQ(understood["headers"][0]["uri"], "urn:UServiceWH");
    EXPECT_EQ(understood["headers"][0]["value"],
              (json{{"Account", "5F0C2A"},
                    {"BaseType", "1"},
                    {"TimeStamp", "2024-03-15T10:30:00.000+03:00"},
                    {"__class", "TAuthHeader"}}));
    ExpectOurParameters(understood["parts"], 0);
    EXPECT_FALSE(understood.contains("fault"));
}

TEST_F(SoapLiteInterop, ItReadsOurResponse)
{
    RpcMessage answer = OurMessage("Process");
    answer.headers.clear();
    answer.parts.insert(answer.parts.begin(), {"return", Value::Double(2.5)});
    const json understood = Understood(WriteResponse(answer));
    EXPECT_EQ(understood["call"]["name"], "ProcessResponse");
    EXPECT_EQ(understood["parts"][0]["name"], "return");
    EXPECT_EQ(understood["parts"][0]["value"], "2.5");
    ExpectOurParameters(understood["parts"], 1);
}

TEST_F(SoapLiteInterop, ItReadsOurFaults)
{
    for (const std::string& envelope : {WriteFault("Сессия истекла & <закрыта>"),
                                        WriteDispatchFault("Сессия истекла & <закрыта>")}) {
        const json understood = Understood(envelope);
        EXPECT_EQ(understood["fault"]["string"], "Сессия истекла & <закрыта>") << envelope;
        EXPECT_EQ(understood["fault"]["code"], "SOAP-ENV:Server") << envelope;
    }
}

}  // namespace
}  // namespace ardvion::service
