// The local service stand-ins against hostile callers: what is announced costs
// nothing until it arrives, too many callers wait instead of breaking the
// service, and a body too large for a signature request is refused early.

#include "../support/raw_connection.h"
#include "signature/crypto_service_client.h"
#include "signature_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace ardvion::signature {
namespace {

using namespace test_support;
using ardvion::test_support::RawConnection;

// Builds a frame as the tests send it: one code byte, the announced length in four bytes with the
// lowest first, then the XML. The announced length need not match what follows; for example
// 0x00010203 is sent as 03 02 01 00.
std::string Frame(std::uint8_t code, std::uint32_t announced, std::string_view xml)
{
    std::string frame(1, static_cast<char>(code));
    for (int i = 0; i < 4; ++i)
        frame += static_cast<char>((announced >> (8 * i)) & 0xFF);
    return frame + std::string(xml);
}

// A complete certificate-list request, used to check that the service still answers.
const std::string ListRequest = R"(<?xml version="1.0"?><OperationRequest Type="privateKeysEnumeration"/>)";

// The answer code of a certificate-list request on a fresh connection.
int ListAnswerCode(int port)
{
    RawConnection connection(port);
    connection.Send(Frame(CertificateListCode, static_cast<std::uint32_t>(ListRequest.size()), ListRequest));
    EXPECT_TRUE(connection.ClosedByPeer());  // the service answers and closes
    // Returns -1 when nothing arrived before the peer closed; otherwise the first byte read as
    // unsigned, so a code above 127 does not come out negative.
    return connection.ReceivedSoFar().empty() ? -1 : static_cast<unsigned char>(connection.ReceivedSoFar()[0]);
}

// Returns one field of /proc/<pid>/status; for a line "VmHWM:   20480 kB", atol skips the blanks
// and stops before the unit, giving 20480. Returns -1 when the field is absent or the file cannot
// be read.
long StatusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Counts the entries of /proc/<pid>/fd. The error_code overload gives an end iterator when the
// folder cannot be read, so the count is 0 then instead of an exception.
long OpenDescriptors(pid_t pid)
{
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    return std::distance(std::filesystem::directory_iterator(folder, error), std::filesystem::directory_iterator());
}

// Fifty callers each announce MaxAnswerBytes but send only 256 KiB. The service must still answer
// a new list request, and its peak memory must stay under 100 MiB, so no memory may be taken for a
// body on its announced length alone.
TEST(CryptoServiceLimits, AnnouncedFramesCostNothingUntilTheirBytesArrive)
{
    ListeningProgram cryptod(ARDVION_CRYPTOD, {"--port", "0", "--identities", (SharedTestIdentities() / "crypto-service").string()});
    std::vector<std::unique_ptr<RawConnection>> callers;
    const std::string someBytes(256 * 1024, 'x');
    for (int i = 0; i < 50; ++i) {
        callers.push_back(std::make_unique<RawConnection>(cryptod.Port()));
        callers.back()->Send(Frame(SignCode, MaxAnswerBytes, someBytes));
    }
    EXPECT_EQ(ListAnswerCode(cryptod.Port()), CertificateListCode);
    // VmHWM is the peak resident size in kB, so the bound of 100 * 1024 is 100 MiB.
    EXPECT_LT(StatusKilobytes(cryptod.Pid(), "VmHWM"), 100 * 1024) << "peak resident size in kB";
}

TEST(CryptoServiceLimits, RunningOutOfDescriptorsMakesItWaitNotExit)
{
    // prlimit starts the service with at most 40 open descriptors; the 60 callers below are more
    // than it can hold.
    constexpr int Limit = 40;
    ListeningProgram cryptod("prlimit", {"--nofile=" + std::to_string(Limit), ARDVION_CRYPTOD, "--port", "0",
                                         "--identities", (SharedTestIdentities() / "crypto-service").string()});
    std::vector<std::unique_ptr<RawConnection>> callers;
    for (int i = 0; i < Limit + 20; ++i)
        callers.push_back(std::make_unique<RawConnection>(cryptod.Port()));
    // Silent callers take every descriptor the service may have.
    while (OpenDescriptors(cryptod.Pid()) < Limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Closing every caller frees the descriptors. Two list requests in a row must then be
    // answered, so the service kept running and went on accepting once descriptors were free
    // again.
    callers.clear();
    EXPECT_EQ(ListAnswerCode(cryptod.Port()), CertificateListCode);
    EXPECT_EQ(ListAnswerCode(cryptod.Port()), CertificateListCode);
}

TEST(CardServiceLimits, OversizeBodyIsRefusedBeforeItIsSent)
{
    ListeningProgram cardd(ARDVION_CARDD, {"--port", "0", "--key", (SharedTestIdentities() / "card" / "key.pem").string(),
                                           "--cert", (SharedTestIdentities() / "card" / "cert.pem").string()});
    RawConnection declared(cardd.Port());
    // The header announces 314572800 bytes (300 MiB) but only the start of the body follows; the
    // 413 must come back without the rest being sent.
    declared.Send("POST /sign_kta_cms HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: 314572800\r\n\r\n{\"data\":\"");
    EXPECT_EQ(declared.ReadAnswer().status, 413);

    RawConnection chunked(cardd.Port());
    chunked.Send("POST /sign_kta_cms HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Each chunk carries 0x100000 bytes, i.e. 1 MiB, so 300 chunks would be 300 MiB. Send must
    // start failing before then, showing the service cuts off a body that has no declared length
    // once it grows too large.
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'A') + "\r\n";
    int sentMegabytes = 0;
    while (sentMegabytes < 300 && chunked.Send(chunk))
        ++sentMegabytes;
    EXPECT_LT(sentMegabytes, 300);

    // and a request of the right size is still signed
    RawConnection fine(cardd.Port());
    // The same small body the client test sends: after both refusals, the service must still sign
    // a normal request.
    const std::string body = R"({"data":"VEstMQ=="})";
    fine.Send("POST /sign_kta_cms HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
    const auto answer = fine.ReadAnswer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("\"sig\""), std::string::npos) << answer.body;
}

}  // namespace
}  // namespace ardvion::signature
