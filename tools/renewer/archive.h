#pragma once

#include "renewer/renewer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ardvion::renewer {

// The SHA-256 digest of the file, in lower-case hexadecimal.
std::string Sha256OfFile(const std::filesystem::path& file);

// The digest a checksum file states: its first word, as `sha256sum` writes it
// ("<64 hex digits>  <name>"), in lower case; empty when it states none.
std::string ChecksumFrom(const std::string& checksumFileText);

// The member names of a gzip-compressed tar archive. Reading it whole makes
// gzip check its CRC and length, so a damaged archive raises UpdateError.
std::vector<std::string> ListArchive(const std::filesystem::path& archive, const Wording& say);

// True for a name that stays inside the folder it is unpacked into: relative,
// with no ".." part.
bool IsSafeMemberName(const std::string& name);

// Unpacks the archive into the (existing) folder.
void ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& folder, const Wording& say);

} // namespace ardvion::renewer
