/*
 * Loads the provider's library with dlopen once per process, under a mutex. It checks that every
 * required name is exported, resolves the called functions into a table and initialises the
 * library. A failed attempt is remembered, so later calls return nullptr at once whatever path
 * they pass. A success is kept in a static that unloads the library at exit.
 */
#include "signature/avest_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace ardvion::signature {

namespace {

// Every function the library must offer, though this program calls only some.
constexpr const char* RequiredFunctions[] = {
    "AvCmGetErrorInfo", "AvCmCloseHandle",     "AvCmInit",         "AvCmLogin",     "AvCmLogout",
    "AvCmOpenMsg",      "AvCmMsgSetAttribute", "AvCmMsgSign",      "AvCmGetMsg",    "AvCmOpenCertEnum",
    "AvCmGetCertAttr",  "AvCmVerifyCertStatus", "AvCmEnumGet",     "AvCmGetMsgParam", "AvCmGetMsgSign",
    "AvCmFindCertBySign", "AvCmMsgVerifySign", "AvCmGetSignAttr", "AvCmSetMsgContent", "AvCmImport",
};

struct LoadedLibrary {
    void* Handle = nullptr;
    AvestFunctions Functions{};

    ~LoadedLibrary()
    {
        if (Handle != nullptr) {
            // Runs during static destruction at process exit, before the handle is closed.
            Functions.AvCmInit(2);
            dlclose(Handle);
        }
    }
};

std::mutex LoadMutex;
// Keyed by nothing: the first path that loads is the process's library.
std::unique_ptr<LoadedLibrary> Library;
// Set on every failure path, so a failed load is never retried.
bool Tried = false;

template <typename F>
F Resolve(void* handle, const char* name)
{
    // The void* from dlsym is cast to the typed function pointer; each name was already checked,
    // so none of the results is null.
    return reinterpret_cast<F>(dlsym(handle, name));
}

}  // namespace

std::string DefaultAvestLibraryPath()
{
    const char* path = std::getenv("ARDVION_AVEST_LIBRARY");
    // An empty variable counts as unset.
    return path != nullptr && *path != '\0' ? path : "libAvCryptMail.so";
}

const AvestFunctions* LoadAvestLibrary(const std::string& path)
{
    std::lock_guard lock(LoadMutex);
    if (Library)
        return &Library->Functions;
    if (Tried)
        return nullptr;
    // A name containing a slash is a file path: a missing file gives nullptr quietly, while a file
    // that exists but fails to load throws below.
    const bool isPath = path.find('/') != std::string::npos;
    std::error_code error;
    if (isPath && !std::filesystem::exists(path, error)) {
        Tried = true;
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // A bare name that is nowhere to be found: the provider's library is not installed.
        Tried = true;
        if (!isPath)
            return nullptr;
        const char* reason = dlerror();
        throw std::runtime_error(std::string("сбой при обращении к AvestCSP : код ошибки ") +
                                 (reason != nullptr ? reason : ""));
    }
    // All exports are checked before any is resolved, so a library missing one is closed and
    // rejected rather than kept with null entries.
    for (const char* name : RequiredFunctions)
        if (dlsym(handle, name) == nullptr) {
            dlclose(handle);
            Tried = true;
            return nullptr;
        }
    auto library = std::make_unique<LoadedLibrary>();
    AvestFunctions& f = library->Functions;
    f.AvCmGetErrorInfo = Resolve<AvCmGetErrorInfoFn>(handle, "AvCmGetErrorInfo");
    f.AvCmCloseHandle = Resolve<AvCmCloseHandleFn>(handle, "AvCmCloseHandle");
    f.AvCmInit = Resolve<AvCmInitFn>(handle, "AvCmInit");
    f.AvCmLogin = Resolve<AvCmLoginFn>(handle, "AvCmLogin");
    f.AvCmLogout = Resolve<AvCmLogoutFn>(handle, "AvCmLogout");
    f.AvCmOpenMsg = Resolve<AvCmOpenMsgFn>(handle, "AvCmOpenMsg");
    f.AvCmMsgSetAttribute = Resolve<AvCmMsgSetAttributeFn>(handle, "AvCmMsgSetAttribute");
    f.AvCmMsgSign = Resolve<AvCmMsgSignFn>(handle, "AvCmMsgSign");
    f.AvCmGetMsg = Resolve<AvCmGetMsgFn>(handle, "AvCmGetMsg");
    f.AvCmOpenCertEnum = Resolve<AvCmOpenCertEnumFn>(handle, "AvCmOpenCertEnum");
    f.AvCmGetCertAttr = Resolve<AvCmGetCertAttrFn>(handle, "AvCmGetCertAttr");
    f.AvCmEnumGet = Resolve<AvCmEnumGetFn>(handle, "AvCmEnumGet");
    // A nonzero result counts as failure; the handle is closed and the library is not kept.
    if (f.AvCmInit(1) != 0) {
        dlclose(handle);
        Tried = true;
        return nullptr;
    }
    library->Handle = handle;
    Library = std::move(library);
    return &Library->Functions;
}

}  // namespace ardvion::signature
