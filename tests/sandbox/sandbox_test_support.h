#pragma once

// The training exchange as the tests meet it: the real program started on a free
// loopback port with a database of its own, and a SOAP client of the service layer.

#include "../support/temp_dir.h"
#include "service/soap_envelope.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ardvion::sandbox::test_support {

using ardvion::test_support::TempDir;

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs ardvion-sandbox with the arguments to its end (at most 60 s).
ProgramRun RunSandboxProgram(const std::vector<std::string>& args);

// `ardvion-sandbox --port 0 --db FILE --scenario NAME ...` until Terminate or the
// end of the test.
class SandboxProcess {
public:
    SandboxProcess(const std::filesystem::path& dbFile, std::string_view scenario,
                   const std::vector<std::string>& extraArgs = {});
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    int Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    std::string BaseUrl() const;
    // Sends the signal and waits (at most 20 s) for the exit code; -1 when the
    // program did not end by itself and was killed.
    int Terminate(int signal);
    // What the program printed so far (read after Terminate).
    const std::string& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_outputFd = -1;
    int m_port = 0;
    std::string m_output;
};

// A key pair and a self-signed certificate made for a test, signing as a
// trader's crypto service does: a detached CMS signature with the certificate in.
class TestSigner {
public:
    // validFromDays and validToDays count from now; both negative: expired.
    explicit TestSigner(const std::string& commonName, int validFromDays = -1, int validToDays = 30);
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    // The TempKeySignature text: the provider type 99999, "!!!", Base64 of the signature.
    std::string SignatureText(std::string_view bytes) const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
};

// What one SOAP call over HTTP brought back.
struct SoapExchange {
    long status = 0;
    std::string body;
    service::RpcMessage answer;   // when not a fault
    std::string fault;            // the fault text, empty when none

    // The answer's part of that name; throws (with the body) when there is none.
    const service::Value& Part(std::string_view name) const;
};

SoapExchange PostEnvelope(const std::string& url, std::string_view soapAction, std::string_view envelope);
SoapExchange CallSoap(const std::string& url, const service::RpcMessage& call);

// The TAuthHeader of trading calls, carrying the session key.
service::Member AuthHeader(const std::string& sessionKey);
// A trading call of the Text signature (Request, Response, ErrMsg, ErrCode).
service::RpcMessage TradingTextCall(std::string_view operation, std::string request, const std::string& sessionKey);
service::RpcMessage PasswordLoginCall(const std::string& login, const std::string& password);
service::RpcMessage SignatureLoginCall(const std::string& tempKey, const std::string& signatureText);

// A trader of the demo scenario (its password is its login).
inline constexpr const char* DemoTraderLogin = "seller1";
inline constexpr const char* DemoTraderPassword = "seller1";

inline constexpr std::string_view TradingNs = "urn:UServiceWH-ITARN_SERV_WH";
inline constexpr std::string_view LoginNs = "urn:LoginIntf-ILogin";

}  // namespace ardvion::sandbox::test_support
