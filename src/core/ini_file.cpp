/*
 * Keeps a settings file of [section] headers and key=value lines as raw text lines, read once by
 * the constructor together with the leading byte order mark and the line-break style, so a save
 * rewrites untouched lines unchanged. Reads and writes locate a key through Find, matching names
 * without ASCII case. Writes change only the lines in memory, and nothing reaches the disk until
 * Save, which writes a temporary file beside the target and renames it over. A read failure other
 * than a missing file is stored and makes Save throw.
 */
#include "core/ini_file.h"

#include "core/ignore_case.h"
#include "core/trim.h"
#include "core/values.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ardvion::core {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t None = std::string::npos;

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

std::string Quoted(const std::filesystem::path& path)
{
    return "«" + path.string() + "»";
}

// The name of a section header line ("[name]"), if the line is one.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The split is at the first '=', so the value may itself hold '='.
std::optional<KeyLine> SplitKeyLine(std::string_view line)
{
    const std::size_t separator = line.find('=');
    if (separator == std::string_view::npos)
        return std::nullopt;
    return KeyLine{Trim(line.substr(0, separator)), Trim(line.substr(separator + 1))};
}

bool IsQuoted(std::string_view value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Reads the whole file; false with errno set when it cannot.
bool ReadAll(const std::filesystem::path& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Creates a new file beside `target` that no one else has open.
int CreateTemporaryBeside(const std::filesystem::path& target, mode_t mode, std::filesystem::path& temporary)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        temporary = target;
        temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
                     + std::to_string(stamp % 1'000'000);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

// Indices of Find's matches; value points into m_lines and holds only until they change.
struct IniFile::Location {
    std::size_t sectionLine = None;
    std::size_t keyLine = None;
    std::size_t lastLineOfSection = None;  // its last line that is not blank
    std::string_view value;
};

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path))
{
    std::string text;
    if (!ReadAll(m_path, text)) {
        // A missing file is no error: the object starts empty and Save creates the file.
        if (errno != ENOENT)
            m_loadError = "Не удалось прочитать файл настроек " + Quoted(m_path) + ": " + ErrnoText(errno);
        return;
    }
    std::string_view rest = text;
    if (rest.starts_with(ByteOrderMark)) {
        m_byteOrderMark = true;
        rest.remove_prefix(ByteOrderMark.size());
    }
    const std::size_t firstBreak = rest.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && rest[firstBreak - 1] == '\r')
        m_lineBreak = "\r\n";
    // A final '\n' adds no empty line, so "a\nb\n" and "a\nb" both give two lines; one trailing
    // '\r' is cut from each.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        m_lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
}

// The search ends at the next header after the first matching one, so only that section is used
// and a repeated key yields its first line. Blank lines leave lastLineOfSection unchanged, so new
// keys go before trailing blanks.
IniFile::Location IniFile::Find(std::string_view section, std::string_view key) const
{
    Location location;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view line = m_lines[i];
        if (const auto name = SectionName(line)) {
            if (location.sectionLine != None)
                break;
            if (EqualsIgnoreCase(*name, section))
                location.sectionLine = location.lastLineOfSection = i;
            continue;
        }
        if (location.sectionLine == None || Trim(line).empty())
            continue;
        location.lastLineOfSection = i;
        const auto keyLine = SplitKeyLine(line);
        if (keyLine && EqualsIgnoreCase(keyLine->key, key)) {
            location.keyLine = i;
            location.value = keyLine->value;
            break;
        }
    }
    return location;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const Location location = Find(section, key);
    if (location.keyLine == None)
        return std::string(defaultValue);
    std::string_view value = location.value;
    if (IsQuoted(value))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

int IniFile::ReadInt(std::string_view section, std::string_view key, int defaultValue) const
{
    return core::ReadInt(ReadString(section, key), defaultValue);
}

// The default passes through as 1 or 0; any nonzero integer reads as true.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // These checks keep the written lines readable as the same names: a ']' would end the header
    // early, an '=' would split the key, a leading '[' would make a header, and edge blanks would
    // be trimmed.
    const bool sectionReadable = !section.empty() && Trim(section) == section && !HasLineBreak(section)
                                 && section.find(']') == std::string_view::npos;
    const bool keyReadable = !key.empty() && Trim(key) == key && !HasLineBreak(key)
                             && key.find('=') == std::string_view::npos && !key.starts_with('[');
    if (!sectionReadable || !keyReadable)
        throw IniFileError("Недопустимое имя раздела или параметра файла настроек: [" + std::string(section) + "] "
                           + std::string(key) + ".");
    if (HasLineBreak(value))
        throw IniFileError("Значение параметра " + std::string(key)
                           + " содержит перевод строки и не может быть сохранено в файле настроек.");

    std::string line(key);
    line += '=';
    // Values with edge blanks or already quoted are wrapped so ReadString returns them unchanged:
    // " a " is stored quoted, and "x" with its quotes reads back with them.
    if (Trim(value) != value || IsQuoted(value))
        line.append("\"").append(value).append("\"");
    else
        line.append(value);

    // A found key is replaced in place, a known section gets the line after its last non-blank
    // line, and otherwise a new section is appended, after a blank separator line.
    const Location location = Find(section, key);
    if (location.keyLine != None) {
        m_lines[location.keyLine] = std::move(line);
    } else if (location.sectionLine != None) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(location.lastLineOfSection + 1),
                       std::move(line));
    } else {
        if (!m_lines.empty() && !Trim(m_lines.back()).empty())
            m_lines.emplace_back();
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(std::move(line));
    }
}

// A stored load error stops the save, so a file that could not be read is not replaced by these
// lines alone.
void IniFile::Save(NewFileAccess access) const
{
    if (!m_loadError.empty())
        throw IniFileError(m_loadError);
    const auto fail = [this](int error) {
        throw IniFileError("Не удалось записать файл настроек " + Quoted(m_path) + ": " + ErrnoText(error));
    };

    // A link stays a link: the file it points to is the one replaced.
    std::error_code ignored;
    const std::filesystem::path target =
        std::filesystem::is_symlink(m_path, ignored) ? std::filesystem::weakly_canonical(m_path, ignored) : m_path;

    std::string text(m_byteOrderMark ? ByteOrderMark : "");
    for (const std::string& line : m_lines)
        text.append(line).append(m_lineBreak);

    struct stat existing {};
    // An existing file's permission bits, set-id and sticky bits included, are copied to the
    // temporary file; a new file gets the requested mode less the process umask.
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    std::filesystem::path temporary;
    const int fd = CreateTemporaryBeside(target, access == NewFileAccess::OwnerOnly ? 0600 : 0666, temporary);
    if (fd < 0)
        fail(errno);
    // The data is flushed before the rename, so the target holds either the old file or the
    // complete new one.
    const bool written = (!exists || ::fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, text)
                         && ::fsync(fd) == 0;
    // errno is kept before close can change it; the write failure is reported first, else the
    // close failure.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.c_str());
        fail(error);
    }
    // rename replaces the target in one step; on any failure the temporary file is removed.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

}  // namespace ardvion::core
