#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The messaging library of the Avest provider, loaded at run time when that
// provider is installed. Its functions as this program calls them.
namespace ardvion::signature {

extern "C" {
using AvCmHandle = void*;
using AvCmResult = std::uint32_t;

// The query of AvCmOpenCertEnum: the attribute asked for first.
struct AvCmQuery {
    std::uint32_t Attribute;
    const void* Value;
    std::uint32_t ValueSize;
};

using AvCmInitFn = AvCmResult (*)(std::uint32_t flags);
using AvCmGetErrorInfoFn = AvCmResult (*)(AvCmResult code, char* text, std::uint32_t* size);
using AvCmCloseHandleFn = AvCmResult (*)(AvCmHandle handle, std::uint32_t flags);
using AvCmLoginFn = AvCmResult (*)(void* parameters, std::uint32_t count, AvCmHandle* session,
                                   std::uint32_t flags);
using AvCmLogoutFn = AvCmResult (*)(AvCmHandle session, std::uint32_t flags);
using AvCmOpenMsgFn = AvCmResult (*)(AvCmHandle session, const void* data, std::uint32_t size,
                                     AvCmHandle* message, std::uint32_t flags);
using AvCmMsgSetAttributeFn = AvCmResult (*)(AvCmHandle message, std::uint32_t attribute, AvCmHandle value,
                                             std::uint32_t, std::uint32_t, std::uint32_t);
using AvCmMsgSignFn = AvCmResult (*)(AvCmHandle message, std::uint32_t flags, AvCmHandle session);
using AvCmGetMsgFn = AvCmResult (*)(AvCmHandle message, void* buffer, std::uint32_t* size, std::uint32_t flags,
                                    AvCmHandle session);
using AvCmOpenCertEnumFn = AvCmResult (*)(AvCmHandle session, std::uint32_t kind, const AvCmQuery* query,
                                          AvCmHandle* enumeration, std::uint32_t flags);
using AvCmEnumGetFn = AvCmResult (*)(AvCmHandle enumeration, AvCmHandle* certificate, std::uint32_t flags);
using AvCmGetCertAttrFn = AvCmResult (*)(AvCmHandle certificate, std::uint32_t attribute, void* buffer,
                                         std::uint32_t* size, std::uint32_t flags);
using AvCmAnyFn = AvCmResult (*)();
}

inline constexpr AvCmResult AvCmErrorBase = 0xE82A0100;
inline constexpr AvCmResult AvCmNoAttributeCertificates = 0xE82A0126;
inline constexpr AvCmResult AvCmEndOfEnumeration = 0xE82A0125;

// The library's functions, resolved by name. Loaded once for the process.
struct AvestFunctions {
    AvCmGetErrorInfoFn AvCmGetErrorInfo;
    AvCmCloseHandleFn AvCmCloseHandle;
    AvCmInitFn AvCmInit;
    AvCmLoginFn AvCmLogin;
    AvCmLogoutFn AvCmLogout;
    AvCmOpenMsgFn AvCmOpenMsg;
    AvCmMsgSetAttributeFn AvCmMsgSetAttribute;
    AvCmMsgSignFn AvCmMsgSign;
    AvCmGetMsgFn AvCmGetMsg;
    AvCmOpenCertEnumFn AvCmOpenCertEnum;
    AvCmGetCertAttrFn AvCmGetCertAttr;
    AvCmEnumGetFn AvCmEnumGet;
};

// The library of the process, loaded from `path` on the first call (a bare
// file name is looked for where the system looks for libraries) and
// initialised. nullptr when it is absent, lacks a function or refuses to
// initialise; a library that exists but cannot be loaded raises
// "сбой при обращении к AvestCSP : код ошибки " with the loader's reason.
// It stays loaded until the process ends, when it is told to finish.
const AvestFunctions* LoadAvestLibrary(const std::string& path);

// The default file of the library: $ARDVION_AVEST_LIBRARY, else "libAvCryptMail.so".
std::string DefaultAvestLibraryPath();

}  // namespace ardvion::signature
