/*
 * Builds and keeps the update archive that is served for download. Get copies the installation
 * folder into a temporary folder, restamping the programs that carry a version stamp with the
 * requested version. It packs that folder into a temporary archive and holds the archive bytes and
 * their SHA-256 checksum text in memory. Both temporary paths are removed when Get returns, even
 * after an exception. The mutex makes concurrent callers wait for a single packing, and the
 * shared_ptr keeps an earlier result valid for whoever still holds it.
 */
#include "sandbox/download_package.h"

#include "core/version.h"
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

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary folder (or file, when `folder` is false) removed with its content.
class TempPath {
public:
    // mkdtemp and mkstemp replace the XXXXXX in place inside pattern's buffer, so pattern then
    // holds the name that was created. The descriptor is closed at once because only the path is
    // used later.
    explicit TempPath(bool folder)
    {
        std::string pattern = (fs::temp_directory_path() / "ardvion-package-XXXXXX").string();
        if (folder) {
            if (mkdtemp(pattern.data()) == nullptr)
                throw std::system_error(errno, std::generic_category(), "mkdtemp");
        } else {
            const int fd = mkstemp(pattern.data());
            if (fd < 0)
                throw std::system_error(errno, std::generic_category(), "mkstemp");
            close(fd);
        }
        m_path = pattern;
    }
    ~TempPath()
    {
        // The error_code overload is used so the destructor cannot throw while an exception is
        // unwinding.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A copy of the folder whose stamped programs carry `version`; files without
// a stamp are linked rather than copied where the file system allows.
void CopyStamped(const fs::path& from, const fs::path& to, const std::string& version)
{
    // The recursive iterator yields a directory before its contents, so create_directory runs
    // before any file inside it is written.
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_symlink()) {
            fs::copy_symlink(entry.path(), target);
        } else if (entry.is_directory()) {
            fs::create_directory(target);
        } else if (entry.is_regular_file()) {
            std::string content = ReadFile(entry.path());
            if (core::RestampFileVersion(content, version) > 0) {
                std::ofstream out(target, std::ios::binary);
                if (!out.write(content.data(), static_cast<std::streamsize>(content.size())).flush())
                    throw std::runtime_error("Не удалось записать " + target.string());
                // The original permissions are carried over so restamped programs stay executable.
                fs::permissions(target, entry.status().permissions());
                continue;
            }
            std::error_code linkFailed;
            // A failed hard link, for example across file systems, falls back to a full copy.
            fs::create_hard_link(entry.path(), target, linkFailed);
            if (linkFailed)
                fs::copy_file(entry.path(), target);
        }
    }
}

}  // namespace

DownloadPackage::DownloadPackage(fs::path folder) : m_folder(std::move(folder)) {}

std::shared_ptr<const DownloadPackage::Files> DownloadPackage::Get(const std::string& version)
{
    const std::lock_guard lock(m_mutex);
    // A request for the cached version reuses the archive without packing it again.
    if (m_files && m_files->version == version)
        return m_files;
    if (!fs::is_directory(m_folder))
        throw std::runtime_error("Папка новой версии не найдена: " + m_folder.string());

    const TempPath archive(false);
    if (version.empty()) {
        service::PackFolder(m_folder, archive.Path());
    } else {
        // The stamped folder is destroyed at the end of this block, after PackFolder has read it.
        const TempPath stamped(true);
        CopyStamped(m_folder, stamped.Path(), version);
        service::PackFolder(stamped.Path(), archive.Path());
    }
    auto files = std::make_shared<Files>();
    files->version = version;
    files->archive = ReadFile(archive.Path());
    files->checksumFile = service::ChecksumFileText(service::Sha256OfFile(archive.Path()), DownloadArchiveName);
    // The cache is replaced only after packing has succeeded, so a failure leaves the previous
    // archive in place.
    m_files = std::move(files);
    return m_files;
}

}  // namespace ardvion::sandbox
