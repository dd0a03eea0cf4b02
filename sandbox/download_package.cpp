#include "sandbox/download_package.h"

#include "service/update_package.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace ardvion::sandbox {

namespace fs = std::filesystem;

DownloadPackage::DownloadPackage(fs::path folder) : m_folder(std::move(folder)) {}

const DownloadPackage::Files& DownloadPackage::Get()
{
    const std::lock_guard lock(m_mutex);
    if (m_files)
        return *m_files;
    if (!fs::is_directory(m_folder))
        throw std::runtime_error("Папка новой версии не найдена: " + m_folder.string());

    std::string archivePath = (fs::temp_directory_path() / "ardvion-package-XXXXXX").string();
    const int fd = mkstemp(archivePath.data());
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "mkstemp");
    close(fd);
    struct Remove {
        const std::string& path;
        ~Remove() { std::remove(path.c_str()); }
    } removeArchive{archivePath};

    service::PackFolder(m_folder, archivePath);
    std::ifstream in(archivePath, std::ios::binary);
    Files files;
    files.archive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files.checksumFile = service::ChecksumFileText(service::Sha256OfFile(archivePath), DownloadArchiveName);
    m_files = std::move(files);
    return *m_files;
}

}  // namespace ardvion::sandbox
