// A hostile request whose references point thousands of times at one large
// element, sent to the real program before any authentication: the exchange
// refuses it with a fault, and its peak memory, read from /proc, stays near
// what an ordinary request of the same size costs.

#include "../support/fan_out_envelope.h"
#include "sandbox_test_support.h"

#include <gtest/gtest.h>

namespace ardvion::sandbox {
namespace {

using namespace test_support;
using ardvion::test_support::FanOutEnvelope;
using ardvion::test_support::PeakResidentBytes;

constexpr std::size_t TargetBytes = 256 * 1024;
constexpr std::size_t References = 8000;  // copied out: 2 GB
constexpr std::size_t CeilingBytes = 64 * 1024 * 1024;

TEST(SandboxHostileRequest, ReferencesFannedOutToOneLargeElementAreRefusedWithinAMemoryCeiling)
{
    TempDir dir;
    SandboxProcess sandbox(dir.Path() / "exchange.db", "empty");
    const std::string url = sandbox.BaseUrl() + "/soap/ITARN_SERV_WH";
    const std::string action = service::SoapAction(TradingNs, "GetTimeAsDouble");

    // An ordinary request of the same size sets the baseline.
    const std::string plain =
        FanOutEnvelope(TradingNs, "GetTimeAsDouble",
                       R"(<Request xsi:type="xsd:string">)" + std::string(References * 16, 'y') + "</Request>",
                       TargetBytes, 0);
    PostEnvelope(url, action, plain);
    const std::size_t baseline = PeakResidentBytes(sandbox.Pid());
    ASSERT_GT(baseline, 0u);

    const std::string hostile = FanOutEnvelope(TradingNs, "GetTimeAsDouble", "", TargetBytes, References);
    ASSERT_LT(hostile.size(), plain.size() + 1024);
    const SoapExchange exchange = PostEnvelope(url, action, hostile);
    EXPECT_NE(exchange.fault.find("сверх"), std::string::npos) << exchange.status << " " << exchange.body.substr(0, 300);

    const std::size_t peak = PeakResidentBytes(sandbox.Pid());
    EXPECT_LT(peak, baseline + CeilingBytes) << "baseline " << baseline << ", peak " << peak;
}

}  // namespace
}  // namespace ardvion::sandbox
