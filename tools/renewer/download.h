#pragma once

#include "renewer/renewer.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ardvion::renewer {

struct DownloadProxy {
    std::string Host; // empty: the system's proxy settings (http_proxy, https_proxy)
    int Port = 0;     // 0: the default port
    std::string User;
    std::string Password;
};

// Larger downloads are refused rather than written to the disk.
inline constexpr std::uint64_t MaxArchiveBytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t MaxChecksumFileBytes = 4096;

// GETs the address into the file, telling `progress` (when given) as it goes. A failed transfer, an error status, a body
// shorter than announced or longer than the limit raises UpdateError worded
// by `say`.
void Download(const std::string& url, const DownloadProxy& proxy, const std::filesystem::path& target,
              std::uint64_t maxBytes, const Wording& say, const DownloadProgress& progress = {});

} // namespace ardvion::renewer
