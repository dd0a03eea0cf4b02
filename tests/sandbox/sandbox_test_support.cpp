/*
 * Starts the sandbox exchange program as a child process for tests and talks to it over SOAP.
 * Spawn forks and execs the program with its stdout and stderr on one pipe. ReadSome and
 * WaitForExit read that pipe and reap the child against a steady-clock deadline, and both
 * RunSandboxProgram and SandboxProcess are built on them. The call builders assemble RpcMessage
 * values that CallSoap writes out and PostEnvelope sends, splitting the reply into an answer or a
 * fault text. TestSigner holds an OpenSSL key and a self-signed certificate for making detached
 * CMS signatures.
 */
#include "sandbox_test_support.h"

#include "service/errors.h"
#include "service/http_transport.h"
#include "service/password_digest.h"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ardvion::sandbox::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the child's pid and sets outputFd to the read end of a pipe that carries both its stdout
// and stderr; the parent keeps only that read end.
pid_t Spawn(const std::vector<std::string>& args, int& outputFd)
{
    int pipeFds[2];
    // O_CLOEXEC keeps the original pipe descriptors from leaking into the executed program or into
    // other children.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Copies made by dup2 do not carry the close-on-exec flag, so the program still writes to
        // descriptors 1 and 2 after execv.
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        std::vector<char*> argv;
        // Copied into a local string because execv wants non-const char pointers; the child runs
        // on its own copy of the parent's memory, so the argument strings stay valid until exec.
        std::string program = ARDVION_SANDBOX_PROGRAM;
        argv.push_back(program.data());
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed; _exit skips the child's copy of atexit handlers and
        // stdio buffers, and the caller then sees exit code 127.
        _exit(127);
    }
    // The parent must close its write end, or reads would never see end of file after the child
    // exits and ReadSome would never return false.
    close(pipeFds[1]);
    outputFd = pipeFds[0];
    return pid;
}

// Reads what is there within the time left; false at the end of the output.
bool ReadSome(int fd, std::string& into, Clock::time_point deadline)
{
    // The time left in whole milliseconds; with a past deadline it is zero or less and nothing is
    // read, so callers must watch the clock themselves to stop looping.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watched{fd, POLLIN, 0};
    // A timeout or a poll failure also returns true, so true only means "not ended yet".
    if (left <= 0 || poll(&watched, 1, static_cast<int>(left)) <= 0)
        return true;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // Zero means every writer closed the pipe, i.e. the end of the output; a failed read is
    // treated the same way.
    if (got <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// The exit code, or -1 when the deadline passed (the process is then killed).
int WaitForExit(pid_t pid, Clock::time_point deadline)
{
    int status = 0;
    // Polls with WNOHANG every 10 ms instead of blocking, so that the deadline can be enforced.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The blocking wait after SIGKILL reaps the child, so no zombie is left.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Death by a signal also gives -1, the same as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramRun RunSandboxProgram(const std::vector<std::string>& args)
{
    ProgramRun run;
    int outputFd = -1;
    const pid_t pid = Spawn(args, outputFd);
    // One 60 s budget covers both reading the output and waiting for the exit.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && ReadSome(outputFd, run.output, deadline)) {
    }
    close(outputFd);
    // Uses the same deadline, so a child still running when the time is up is killed and reported
    // as -1.
    run.exitCode = WaitForExit(pid, deadline);
    return run;
}

SandboxProcess::SandboxProcess(const std::filesystem::path& dbFile, std::string_view scenario,
                               const std::vector<std::string>& extraArgs)
{
    // Port 0 lets the program take a free port, which is then read from its output.
    std::vector<std::string> args{"--port", "0", "--db", dbFile.string(), "--scenario", std::string(scenario)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    m_pid = Spawn(args, m_outputFd);

    constexpr std::string_view Greeting = "listening on 127.0.0.1:";
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        const auto at = m_output.find(Greeting);
        // Waits for the newline after the greeting so that a partly read number is not parsed;
        // having read only "...:401" would otherwise give 401.
        const auto lineEnd = at == std::string::npos ? at : m_output.find('\n', at);
        if (lineEnd != std::string::npos) {
            // atoi stops at the first non-digit, here the newline.
            m_port = std::atoi(m_output.c_str() + at + Greeting.size());
            return;
        }
        // The output ended before the greeting, so the program has exited and there is nothing
        // more to wait for.
        if (!ReadSome(m_outputFd, m_output, deadline))
            break;
    }
    // A throwing constructor never runs the destructor, so the child is killed here; Terminate
    // also drains the remaining output into m_output, which goes into the exception text.
    Terminate(SIGKILL);
    throw std::runtime_error("the training exchange did not start: " + m_output);
}

SandboxProcess::~SandboxProcess()
{
    // Terminate sets m_pid to -1, so a process already terminated is not signalled again.
    if (m_pid > 0)
        Terminate(SIGKILL);
}

std::string SandboxProcess::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

int SandboxProcess::Terminate(int signal)
{
    kill(m_pid, signal);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The exit code, or -1 when the program died from a signal or was SIGKILLed after 20 s;
    // sending SIGKILL itself therefore always gives -1.
    const int exitCode = WaitForExit(m_pid, deadline);
    m_pid = -1;
    // Drains what the program printed before it ended into m_output, stopping at the pipe's end of
    // file.
    while (ReadSome(m_outputFd, m_output, Clock::now() + std::chrono::milliseconds(200))) {
    }
    close(m_outputFd);
    m_outputFd = -1;
    return exitCode;
}

SoapExchange PostEnvelope(const std::string& url, std::string_view soapAction, std::string_view envelope)
{
    service::HttpTransport transport;
    const service::HttpResponse response = transport.PostSoap(url, soapAction, envelope);
    // Status and body are kept for every reply; answer and fault stay empty unless the body gets
    // parsed.
    SoapExchange exchange{response.status, response.body, {}, {}};
    // Only 200 and 500 are parsed as SOAP envelopes, a SOAP 1.1 fault being sent with status 500;
    // other statuses leave answer and fault empty.
    if (response.status != 200 && response.status != 500)
        return exchange;
    try {
        // A fault envelope makes ReadResponse throw ServiceFault, whose text goes into fault while
        // answer stays default; any other exception reaches the test.
        exchange.answer = service::ReadResponse(response.body);
    } catch (const service::ServiceFault& fault) {
        exchange.fault = fault.what();
    }
    return exchange;
}

const service::Value& SoapExchange::Part(std::string_view name) const
{
    // Find gives null for a missing part; the thrown message carries the whole body to show what
    // came back.
    const service::Value* part = answer.Find(name);
    if (part == nullptr)
        throw std::runtime_error("no part " + std::string(name) + " in the answer: " + body);
    return *part;
}

SoapExchange CallSoap(const std::string& url, const service::RpcMessage& call)
{
    // The SOAPAction header is derived from the namespace and operation, and the envelope from the
    // whole message.
    return PostEnvelope(url, service::SoapAction(call.ns, call.operation), service::WriteRequest(call));
}

service::Member AuthHeader(const std::string& sessionKey)
{
    service::Value header = service::Value::Struct({"urn:UServiceWH", "TAuthHeader"});
    header.Add("Account", service::Value::String(sessionKey));
    header.Add("BaseType", service::Value::Int(1));
    header.Add("TimeStamp", service::Value::DateTime(std::chrono::system_clock::now(), 180));
    return {"TAuthHeader", std::move(header)};
}

service::RpcMessage TradingTextCall(std::string_view operation, std::string request, const std::string& sessionKey)
{
    service::RpcMessage call;
    call.ns = TradingNs;
    call.operation = operation;
    call.headers.push_back(AuthHeader(sessionKey));
    // The four parts of the Text signature, in this order; only Request carries content, and the
    // other three go out empty or zero.
    call.parts = {{"Request", service::Value::String(std::move(request))},
                  {"Response", service::Value::String("")},
                  {"ErrMsg", service::Value::String("")},
                  {"ErrCode", service::Value::Int(0)}};
    return call;
}

// Keeps OpenSSL types out of the header; both pointers are owned here and freed in the destructor.
struct TestSigner::Keys {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

TestSigner::TestSigner(const std::string& commonName, int validFromDays, int validToDays)
    : m_keys(std::make_unique<Keys>())
{
    // Seconds per day for the X509_gmtime_adj offsets; the defaults -1 and 30 make the certificate
    // valid from one day ago to thirty days ahead.
    constexpr long Day = 24 * 60 * 60;
    m_keys->key = EVP_EC_gen("P-256");
    m_keys->certificate = X509_new();
    X509* certificate = m_keys->certificate;
    // Version field 2 means an X.509 v3 certificate, the field being zero-based.
    X509_set_version(certificate, 2);
    // Every TestSigner gets the same serial number.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 4242);
    X509_gmtime_adj(X509_getm_notBefore(certificate), validFromDays * Day);
    X509_gmtime_adj(X509_getm_notAfter(certificate), validToDays * Day);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, m_keys->key);
    // A failed key generation or a failed signature throws; X509_sign returns 0 on failure.
    if (m_keys->key == nullptr || X509_sign(certificate, m_keys->key, EVP_sha256()) == 0)
        throw std::runtime_error("test certificate not made");
}

TestSigner::~TestSigner()
{
    X509_free(m_keys->certificate);
    EVP_PKEY_free(m_keys->key);
}

std::string TestSigner::SignatureText(std::string_view bytes) const
{
    // A read-only memory BIO over the caller's bytes, which must stay valid until CMS_sign
    // returns.
    BIO* data = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    // CMS_DETACHED leaves the signed content out of the structure, and CMS_BINARY signs the bytes
    // as they are, without text-mode line-ending conversion.
    CMS_ContentInfo* cms = CMS_sign(m_keys->certificate, m_keys->key, nullptr, data, CMS_DETACHED | CMS_BINARY);
    BIO* der = BIO_new(BIO_s_mem());
    i2d_CMS_bio(der, cms);
    char* derBytes = nullptr;
    const long derLength = BIO_get_mem_data(der, &derBytes);
    // Base64 takes 4 characters per 3 bytes, rounded up: 100 DER bytes give 4 * 34 = 136
    // characters.
    std::string base64(static_cast<std::size_t>(4 * ((derLength + 2) / 3)), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), reinterpret_cast<const unsigned char*>(derBytes),
                    static_cast<int>(derLength));
    BIO_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(data);
    return "99999!!!" + base64;
}

service::RpcMessage SignatureLoginCall(const std::string& tempKey, const std::string& signatureText)
{
    service::Value data = service::Value::Struct({"urn:LoginClasses", "TAuthorisationDataEDS"});
    data.Add("TempKey", service::Value::String(tempKey));
    data.Add("TempKeySignature", service::Value::String(signatureText));
    data.Add("IDApplication", service::Value::String("{50A5F9C2-7A75-4577-B795-D245F96AB005}"));
    data.Add("ApplicationVersion", service::Value::String("1.0.0.1"));
    service::RpcMessage call;
    call.ns = LoginNs;
    call.operation = "LoginByElectronicSignature";
    // AuthorizedUserData and SignerCertificateData go out as empty structs next to the login data.
    call.parts = {{"AuthorisationData", std::move(data)},
                  {"AuthorizedUserData", service::Value::Struct({"urn:LoginClasses", "TAuthorizedUserData"})},
                  {"SignerCertificateData", service::Value::Struct({"urn:CryptoClasses", "TSignerCertificateData"})}};
    return call;
}

service::RpcMessage PasswordLoginCall(const std::string& login, const std::string& password)
{
    service::Value data = service::Value::Struct({"urn:LoginClasses", "TAuthorisationData"});
    data.Add("Login", service::Value::String(login));
    // The password goes out as its PasswordDigest, not as plain text.
    data.Add("Password", service::Value::String(service::PasswordDigest(password)));
    data.Add("IDApplication", service::Value::String("{50A5F9C2-7A75-4577-B795-D245F96AB005}"));
    data.Add("ApplicationVersion", service::Value::String("1.0.0.1"));
    service::RpcMessage call;
    call.ns = LoginNs;
    call.operation = "LoginByPassword";
    // The same shape as SignatureLoginCall, but without SignerCertificateData.
    call.parts = {{"AuthorisationData", std::move(data)},
                  {"AuthorizedUserData", service::Value::Struct({"urn:LoginClasses", "TAuthorizedUserData"})}};
    return call;
}

}  // namespace ardvion::sandbox::test_support
