#include "platform/instance_lock.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>

namespace ardvion::platform {

void HoldInstanceLock(std::string_view name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path folder =
        runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
    const std::string file = (folder / ("ardvion-" + std::string(name) + ".lock")).string();
    // The descriptor is left open on purpose: the lock lives as long as the process.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor >= 0)
        ::flock(descriptor, LOCK_SH | LOCK_NB);
}

} // namespace ardvion::platform
