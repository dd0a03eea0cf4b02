// A stand-in for the Avest messaging library, built only for the tests. Each
// call is noted as a line in $AVEST_STANDIN_LOG; $AVEST_STANDIN_FAIL="Function=HEX"
// makes that function fail with the code; $AVEST_STANDIN_ATTRIBUTES is the
// number of attribute certificates on offer; the message is signed (detached
// CMS) with the key and certificate of $AVEST_STANDIN_KEY and $AVEST_STANDIN_CERT.

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Result = std::uint32_t;
// Distinct result codes that the calls below hand back. Success is always 0, which is also what
// Injected returns when nothing is set to fail.
constexpr Result EndOfEnumeration = 0xE82A0125;
constexpr Result NoAttributeCertificates = 0xE82A0126;
constexpr Result SigningFailed = 0xE82A01FF;

// Every handle but the session's is closed by AvCmCloseHandle.
struct Handle {
    // Virtual, because AvCmCloseHandle deletes through Handle* and must also destroy the derived
    // parts, such as Message's strings. Every handle is stored in its void* out-parameter as a
    // Handle* and cast back the same way, which keeps the downcasts valid.
    virtual ~Handle() = default;
};
struct Message : Handle {
    Message(std::string data) : Data(std::move(data)) {}
    std::string Data;
    // Stays empty until AvCmMsgSign succeeds. AvCmGetMsg copies out whatever it holds, so before
    // signing it reports a size of 0.
    std::string Signed;
};
struct Enumeration : Handle {
    explicit Enumeration(int left) : Left(left) {}
    // The number of attribute certificates still to hand out. AvCmEnumGet counts it down to 0.
    int Left;
};
struct AttributeCertificate : Handle {
    explicit AttributeCertificate(int number) : Number(number) {}
    int Number;
};

// Opens the log in append mode for each line and closes it again, so each line is on disk once the
// call returns. If the variable is unset or the file cannot be opened, nothing is written.
void Note(const std::string& line)
{
    if (const char* path = std::getenv("AVEST_STANDIN_LOG"))
        if (FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "%s\n", line.c_str());
            std::fclose(log);
        }
}

// The code this function is to fail with, or 0.
Result Injected(const char* function)
{
    // The variable must name the function exactly. With it set to AvCmMsgSign=E82A01FF,
    // Injected("AvCmMsgSign") returns 0xE82A01FF. Injected("AvCmMsg") gets 0, because the
    // character after that prefix is 'S', not '='.
    const char* fail = std::getenv("AVEST_STANDIN_FAIL");
    const std::size_t length = std::strlen(function);
    if (fail == nullptr || std::strncmp(fail, function, length) != 0 || fail[length] != '=')
        return 0;
    // The text after '=' is read as hexadecimal, with or without a 0x prefix.
    return static_cast<Result>(std::strtoul(fail + length + 1, nullptr, 16));
}

// Every logging export goes through here first. The call is therefore recorded even when the
// injected code makes it fail. When there are no arguments, the line is the name alone.
Result Call(const char* function, const std::string& arguments)
{
    Note(std::string(function) + (arguments.empty() ? "" : " " + arguments));
    return Injected(function);
}

// Returns the DER of a detached CMS signature over data. The result is empty when either variable
// is unset, when a file cannot be opened or parsed, or when signing fails; AvCmMsgSign turns that
// into SigningFailed.
std::string Sign(const std::string& data)
{
    const char* keyFile = std::getenv("AVEST_STANDIN_KEY");
    const char* certificateFile = std::getenv("AVEST_STANDIN_CERT");
    FILE* keyIn = keyFile ? std::fopen(keyFile, "r") : nullptr;
    FILE* certificateIn = certificateFile ? std::fopen(certificateFile, "r") : nullptr;
    EVP_PKEY* key = keyIn ? PEM_read_PrivateKey(keyIn, nullptr, nullptr, nullptr) : nullptr;
    X509* certificate = certificateIn ? PEM_read_X509(certificateIn, nullptr, nullptr, nullptr) : nullptr;
    std::string der;
    if (key != nullptr && certificate != nullptr) {
        BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
        // CMS_DETACHED leaves the content out of the signature. CMS_BINARY stops OpenSSL from
        // translating line endings, so the bytes signed are exactly data.
        CMS_ContentInfo* cms = CMS_sign(certificate, key, nullptr, in, CMS_DETACHED | CMS_BINARY);
        BIO* out = BIO_new(BIO_s_mem());
        if (cms != nullptr && i2d_CMS_bio(out, cms) == 1) {
            char* bytes = nullptr;
            // BIO_get_mem_data returns a pointer into the BIO's own buffer, so the bytes are
            // copied into der before BIO_free(out) releases it.
            const long size = BIO_get_mem_data(out, &bytes);
            der.assign(bytes, static_cast<std::size_t>(size));
        }
        BIO_free(out);
        CMS_ContentInfo_free(cms);
        BIO_free(in);
    }
    // Both free functions accept null, so this cleanup is correct whichever of the reads failed.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (keyIn)
        std::fclose(keyIn);
    if (certificateIn)
        std::fclose(certificateIn);
    return der;
}

}  // namespace

extern "C" {

// These functions have C linkage, so they are exported under their plain names.
Result AvCmInit(std::uint32_t flags)
{
    return Call("AvCmInit", std::to_string(flags));
}

// This call is neither logged nor open to injection. The text is the code in hex after a fixed
// Russian prefix, and size counts the terminating zero. A null or too small buffer is left
// untouched, but size still reports the length needed, so callers can ask once for the size and
// then again with a buffer.
Result AvCmGetErrorInfo(Result code, char* text, std::uint32_t* size)
{
    char message[64];
    std::snprintf(message, sizeof message, "Сбой стенда %X", code);
    const auto length = static_cast<std::uint32_t>(std::strlen(message) + 1);
    if (text != nullptr && *size >= length)
        std::memcpy(text, message, length);
    *size = length;
    return 0;
}

// The session is allocated before Call runs, so it is handed out even when an injected code fails
// the login. AvCmLogout deletes it; it never goes through AvCmCloseHandle.
Result AvCmLogin(void*, std::uint32_t count, void** session, std::uint32_t flags)
{
    *session = new int(1);
    return Call("AvCmLogin", std::to_string(count) + " " + std::to_string(flags));
}

Result AvCmLogout(void* session, std::uint32_t flags)
{
    delete static_cast<int*>(session);
    return Call("AvCmLogout", std::to_string(flags));
}

Result AvCmOpenMsg(void*, const void* data, std::uint32_t size, void** message, std::uint32_t flags)
{
    *message = static_cast<Handle*>(new Message(std::string(static_cast<const char*>(data), size)));
    // The message data itself goes into the log line, so tests can check what was submitted for
    // signing.
    return Call("AvCmOpenMsg", std::string(static_cast<const char*>(data), size) + " " + std::to_string(flags));
}

struct Query {
    std::uint32_t Attribute;
};

// The injected failure is checked before the count, so it wins even when no certificates are on
// offer. With a count of 0, or an unset or non-numeric variable, the call returns
// NoAttributeCertificates and leaves enumeration unwritten.
Result AvCmOpenCertEnum(void*, std::uint32_t kind, const Query* query, void** enumeration, std::uint32_t flags)
{
    const char* count = std::getenv("AVEST_STANDIN_ATTRIBUTES");
    const int left = count ? std::atoi(count) : 0;
    const Result result = Call("AvCmOpenCertEnum", std::to_string(kind) + " " + std::to_string(query->Attribute) +
                                                       " " + std::to_string(flags));
    if (result != 0)
        return result;
    if (left == 0)
        return NoAttributeCertificates;
    *enumeration = static_cast<Handle*>(new Enumeration(left));
    return 0;
}

// Hands out certificates numbered from the count downwards. With 2 on offer, the calls give number
// 2, then 1, then EndOfEnumeration. An injected failure leaves Left unchanged.
Result AvCmEnumGet(void* enumeration, void** certificate, std::uint32_t flags)
{
    auto* state = static_cast<Enumeration*>(static_cast<Handle*>(enumeration));
    const Result result = Call("AvCmEnumGet", std::to_string(flags));
    if (result != 0)
        return result;
    if (state->Left == 0)
        return EndOfEnumeration;
    *certificate = static_cast<Handle*>(new AttributeCertificate(state->Left--));
    return 0;
}

// Only the attribute number is logged; the value and its size are ignored.
Result AvCmMsgSetAttribute(void*, std::uint32_t attribute, void*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return Call("AvCmMsgSetAttribute", std::to_string(attribute));
}

// The value is "ATTR" followed by the certificate's number, e.g. "ATTR2": 5 bytes with no
// terminating zero. As in AvCmGetErrorInfo, the needed size is always reported and the bytes are
// copied only into a large enough buffer.
Result AvCmGetCertAttr(void* certificate, std::uint32_t, void* buffer, std::uint32_t* size, std::uint32_t)
{
    const std::string bytes =
        "ATTR" + std::to_string(static_cast<AttributeCertificate*>(static_cast<Handle*>(certificate))->Number);
    if (buffer != nullptr && *size >= bytes.size())
        std::memcpy(buffer, bytes.data(), bytes.size());
    *size = static_cast<std::uint32_t>(bytes.size());
    return 0;
}

// The handle is deleted before the call is logged, so it is gone even when an injected code is
// returned.
Result AvCmCloseHandle(void* handle, std::uint32_t flags)
{
    delete static_cast<Handle*>(handle);
    return Call("AvCmCloseHandle", std::to_string(flags));
}

// The flags are logged in hexadecimal, unlike the decimal used by the other calls.
Result AvCmMsgSign(void* message, std::uint32_t flags, void*)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", flags);
    const Result result = Call("AvCmMsgSign", hex);
    // An injected failure returns before signing, so Signed keeps its earlier value.
    if (result != 0)
        return result;
    auto* state = static_cast<Message*>(static_cast<Handle*>(message));
    state->Signed = Sign(state->Data);
    return state->Signed.empty() ? SigningFailed : 0;
}

Result AvCmGetMsg(void* message, void* buffer, std::uint32_t* size, std::uint32_t flags, void*)
{
    const auto* state = static_cast<Message*>(static_cast<Handle*>(message));
    // The log line distinguishes a size query ("size") from the call that copies the bytes
    // ("buffer").
    const Result result = Call("AvCmGetMsg", std::string(buffer ? "buffer " : "size ") + std::to_string(flags));
    if (result != 0)
        return result;
    if (buffer != nullptr && *size >= state->Signed.size())
        std::memcpy(buffer, state->Signed.data(), state->Signed.size());
    *size = static_cast<std::uint32_t>(state->Signed.size());
    return 0;
}

// Present in the library, not called by the terminal.
Result AvCmVerifyCertStatus() { return 0; }
Result AvCmGetMsgParam() { return 0; }
Result AvCmGetMsgSign() { return 0; }
Result AvCmFindCertBySign() { return 0; }
Result AvCmMsgVerifySign() { return 0; }
Result AvCmGetSignAttr() { return 0; }
Result AvCmSetMsgContent() { return 0; }
Result AvCmImport() { return 0; }
}
