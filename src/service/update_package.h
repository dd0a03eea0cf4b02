#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The download of a new version, as the update service offers it and the
// updater takes it: a gzip-compressed tar archive of the installation folder's
// content, and beside it, at the archive's address with ".sha256" after its
// path, a checksum file as `sha256sum` writes it ("<64 hex digits>  <name>").
// Beside the archive the same version may stand as a Debian package, at the
// archive's address with ".deb" in place of ".tar.gz", for installations that
// the system's package manager owns.
namespace ardvion::service {

// A tar run that failed; the message is tar's own first line of complaint.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ChecksumURL(const std::string& archiveUrl);
// The Debian package's address beside the archive; an address that names no
// ".tar.gz" is returned as it is.
std::string SystemPackageURL(const std::string& archiveUrl);

// The SHA-256 digest of the file in lower-case hex; empty when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& file);
std::string ChecksumFileText(const std::string& digest, std::string_view archiveName);
// The digest a checksum file states, in lower case; empty when it states none.
std::string ChecksumFrom(const std::string& checksumFileText);

// Packs the folder's content (not the folder itself) into the archive.
void PackFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);
// The archive's member names. Reading it whole makes gzip check its CRC and
// length, so a damaged or cut archive raises PackageError.
std::vector<std::string> ListArchive(const std::filesystem::path& archive);
// True for a name that stays inside the folder it is unpacked into: relative,
// with no ".." part.
bool IsSafeMemberName(const std::string& name);
// Unpacks the archive into the existing folder, owned by the one who unpacks.
void ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& folder);

} // namespace ardvion::service
