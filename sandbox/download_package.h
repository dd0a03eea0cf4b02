#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ardvion::sandbox {

// Where the scenarios' download link points ("{BASE}/download/ardvion.tar.gz");
// the checksum file is served beside it with ".sha256" appended.
inline constexpr std::string_view DownloadFolderPath = "/download/";
inline constexpr std::string_view DownloadArchiveName = "ardvion.tar.gz";

// The new version that the update service's download link points at: an
// installation folder whose programs are stamped with the declared version
// (so that the installed terminal then finds itself current), packed at the
// first download of that version and kept.
class DownloadPackage {
public:
    explicit DownloadPackage(std::filesystem::path folder);

    struct Files {
        std::string version;      // the version its programs carry
        std::string archive;      // tar.gz of the folder's content
        std::string checksumFile; // as sha256sum writes it
    };
    // An empty version leaves the programs as built. Kept until another
    // version is asked for. Raises service::PackageError
    // or std::runtime_error when the folder cannot be packed.
    std::shared_ptr<const Files> Get(const std::string& version);

private:
    std::filesystem::path m_folder;
    std::mutex m_mutex;
    std::shared_ptr<const Files> m_files; // the last one packed
};

}  // namespace ardvion::sandbox
