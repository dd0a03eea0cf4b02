#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ardvion::signature {

// Error codes of the key containers, numbered as the exchange's Windows peers
// number them, so that a code means the same on every side.
namespace CryptoCode {
inline constexpr std::uint32_t NTE_BAD_KEY = 0x80090003;
inline constexpr std::uint32_t NTE_BAD_DATA = 0x80090005;
inline constexpr std::uint32_t NTE_BAD_ALGID = 0x80090008;
inline constexpr std::uint32_t NTE_NO_KEY = 0x8009000D;
inline constexpr std::uint32_t NTE_BAD_PROV_TYPE = 0x80090014;
inline constexpr std::uint32_t NTE_BAD_KEYSET = 0x80090016;
inline constexpr std::uint32_t NTE_KEYSET_ENTRY_BAD = 0x8009001A;
inline constexpr std::uint32_t NTE_FAIL = 0x80090020;
inline constexpr std::uint32_t CRYPT_E_FILE_ERROR = 0x80092003;
inline constexpr std::uint32_t CRYPT_E_NOT_FOUND = 0x80092004;
inline constexpr std::uint32_t CRYPT_E_BAD_ENCODE = 0x80092002;
inline constexpr std::uint32_t SCARD_W_WRONG_CHV = 0x8010006B;
}  // namespace CryptoCode

// A failed operation of a key container or certificate store: the message is
// the Russian description of the code, ErrorMessage its symbolic name.
class ECryptoError : public std::runtime_error {
public:
    explicit ECryptoError(std::uint32_t errorCode);

    std::uint32_t ErrorCode() const noexcept { return m_errorCode; }
    const std::string& ErrorMessage() const noexcept { return m_errorMessage; }

private:
    std::uint32_t m_errorCode;
    std::string m_errorMessage;
};

// The symbolic name and the description of a code; for a code outside the
// table both are "System Error.  Code: <code>.\r\n" and the system's text.
struct CryptoErrorText {
    std::string Name;
    std::string Description;
};
CryptoErrorText DescribeCryptoError(std::uint32_t errorCode);

}  // namespace ardvion::signature
