// The settings-file reader: any file is read, and a value written into it
// reads back as it was written (or is refused with IniFileError).

#include "core/ini_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The settings file of each input: an in-memory file of this process, opened
// by its /proc path as any settings file is.
struct MemoryFile {
    int fd = ::memfd_create("settings.ini", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    void Write(std::string_view text) const
    {
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using ardvion::core::IniFile;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line names the section, key and value written (separated by
    // "|"); the rest is the file.
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string_view command = input.substr(0, lineEnd);
    const std::string_view file = input.substr(std::min(lineEnd + 1, input.size()));
    static const MemoryFile memoryFile;
    memoryFile.Write(file);
    IniFile settings(memoryFile.path);
    const std::size_t first = command.find('|');
    const std::size_t second = first == std::string_view::npos ? first : command.find('|', first + 1);
    if (second == std::string_view::npos) {
        settings.ReadString("PathLoader", "PathLoaderURL");
        settings.ReadInt("PathLoader", "PathLoaderURLType", 0);
        settings.ReadBool("PathLoader", "AllowSetProxy", true);
        return 0;
    }
    const std::string_view section = command.substr(0, first);
    const std::string_view key = command.substr(first + 1, second - first - 1);
    const std::string_view value = command.substr(second + 1);
    try {
        settings.WriteString(section, key, value);
    } catch (const ardvion::core::IniFileError&) {
        return 0;
    }
    if (settings.ReadString(section, key) != value)
        std::abort();
    return 0;
}
