#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::core {

// A settings file that cannot be read or written; the message says why, in Russian.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file of sections and KEY=value lines, read and written the way
// the Windows profile functions do: section and key names compared without
// regard to ASCII letter case, the first of duplicate sections or keys wins,
// values trimmed and one pair of enclosing quotes ("..." or '...') removed,
// a missing file, section or key giving the default. Writing changes only the
// key's own line and keeps every other line (comments, other sections, order).
class IniFile {
public:
    // Reads the file; a missing file is an empty one. A file that exists but
    // cannot be read also gives the defaults, and Save() then refuses to
    // overwrite it.
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return m_path; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    // Not an integer (see ReadInt of values.h), or missing: the default.
    int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
    // Any integer but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Replaces the key's line, or adds the key at the end of its section, or the
    // section at the end of the file. A value that would not read back as it is
    // (blanks at its ends, enclosing quotes) is written in double quotes. Names
    // and values with line breaks, and names that cannot be read back, throw
    // IniFileError. Nothing reaches the disk before Save().
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    enum class NewFileAccess {
        Default,    // read and write for all, less the process's umask
        OwnerOnly,  // 0600: the file will hold a password
    };
    // Writes a temporary file beside the file and renames it over the file, so
    // a failure leaves the old file whole. An existing file keeps its
    // permissions; `access` applies when the file is created. Throws IniFileError.
    void Save(NewFileAccess access = NewFileAccess::Default) const;

private:
    struct Location;
    Location Find(std::string_view section, std::string_view key) const;

    std::filesystem::path m_path;
    std::vector<std::string> m_lines;
    std::string m_lineBreak = "\n";
    bool m_byteOrderMark = false;
    std::string m_loadError;
};

}  // namespace ardvion::core
