#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ardvion::sandbox {

// Where the scenarios' download link points ("{BASE}/download/ardvion.tar.gz");
// the checksum file is served beside it with ".sha256" appended.
inline constexpr std::string_view DownloadFolderPath = "/download/";
inline constexpr std::string_view DownloadArchiveName = "ardvion.tar.gz";

// The new version that the update service's download link points at: an
// installation folder, packed at the first download and kept.
class DownloadPackage {
public:
    explicit DownloadPackage(std::filesystem::path folder);

    struct Files {
        std::string archive;      // tar.gz of the folder's content
        std::string checksumFile; // as sha256sum writes it
    };
    // Raises service::PackageError or std::runtime_error when the folder cannot be packed.
    const Files& Get();

private:
    std::filesystem::path m_folder;
    std::mutex m_mutex;
    std::optional<Files> m_files;
};

}  // namespace ardvion::sandbox
