/*
 * Parses the terminal's arguments and carries out the update beside the installation folder.
 * InstallUpdate downloads the archive and its checksum into a WorkFolder and checks the checksum
 * and each member name before unpacking into a new tree. It makes sure the program is there and
 * executable, copies the old folder's settings over, and then swaps the folders through the given
 * move. The WorkFolder's destructor then removes the download, any unused tree and, after a swap,
 * the old installation, unless it was kept.
 */
#include "renewer/renewer.h"

#include "renewer/download.h"
#include "service/update_package.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace ardvion::renewer {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PositionalCount = 10;

// A proxy host, user or password the terminal left empty comes as a blank.
std::string Optional(const std::string& argument)
{
    return argument == " " ? std::string() : argument;
}

// Reads the whole file in binary; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder beside the installation (so that renaming stays on one file
// system) holding the download, the new tree and, after the swap, the old one.
class WorkFolder {
public:
    WorkFolder(const fs::path& installDir, const Wording& say)
    {
        // For /opt/ardvion the pattern is /opt/.ardvion.update-XXXXXX; mkdtemp replaces the six
        // X's in place to make a unique, hidden folder on the installation's file system.
        std::string pattern = (installDir.parent_path() / ("." + installDir.filename().string() + ".update-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw UpdateError(say("Не удалось создать папку рядом с ", "Could not create a folder beside ") +
                              installDir.string() + ": " + std::generic_category().message(errno));
        m_path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        // Removal is best effort: errors are ignored, so the destructor does not throw.
        if (!m_kept)
            fs::remove_all(m_path, ignored);
    }
    // Leaves the folder in place: it holds the only copy of the old installation.
    void Keep() { m_kept = true; }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    bool m_kept = false;
};

// The site's settings and the local-installation marker belong to the
// installation, not to a version: the old folder's copies win.
void KeepLocalFiles(const fs::path& oldDir, const fs::path& newDir)
{
    // Only top-level regular files are copied, so .ini or .loc files in subfolders come from the
    // new version; a filesystem_error here becomes an UpdateError in the caller.
    for (const auto& entry : fs::directory_iterator(oldDir)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".ini" || extension == ".loc"))
            fs::copy_file(entry.path(), newDir / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
}

bool IsExecutableFile(const fs::path& file)
{
    std::error_code ignored;
    // access checks the execute permission for the real user the updater runs as.
    return fs::is_regular_file(file, ignored) && access(file.c_str(), X_OK) == 0;
}

} // namespace

Arguments ParseArguments(const std::vector<std::string>& args)
{
    // So 10 arguments, or 12 with "--start" as the eleventh; any other count or form is a usage
    // error.
    if (args.size() != PositionalCount && !(args.size() == PositionalCount + 2 && args[PositionalCount] == "--start"))
        throw UsageError(Usage);
    Arguments parsed;
    parsed.ModuleName = args[0];
    parsed.CurVersion = args[1];
    parsed.ActVersion = args[2];
    parsed.ProxyHost = Optional(args[3]);
    const std::string& port = args[4];
    // A port that does not parse leaves ProxyPort at 0, the default port; parsing stops at the
    // first non-digit.
    std::from_chars(port.data(), port.data() + port.size(), parsed.ProxyPort);
    parsed.ProxyUser = Optional(args[5]);
    parsed.ProxyPassword = Optional(args[6]);
    parsed.InstallDir = fs::path(args[7]);
    // "/opt/ardvion/" has an empty filename, so it becomes "/opt/ardvion", whose last component
    // names the work folder.
    if (!parsed.InstallDir.has_filename())
        parsed.InstallDir = parsed.InstallDir.parent_path();
    parsed.DownloadURL = args[8];
    // Any language other than "en" means Russian.
    parsed.Russian = args[9] != "en";
    if (args.size() > PositionalCount)
        parsed.StartProgram = fs::path(args[PositionalCount + 1]);

    const Wording say(parsed.Russian);
    // The name is joined to the new folder to find the program, so it must be one path component.
    if (parsed.ModuleName.empty() || parsed.ModuleName.find('/') != std::string::npos || parsed.ModuleName == "." ||
        parsed.ModuleName == "..")
        throw UsageError(say("Недопустимое имя программы: ", "Not a program name: ") + parsed.ModuleName);
    // A relative path or the root itself is refused, as the work folder is made in the parent.
    if (!parsed.InstallDir.is_absolute() || parsed.InstallDir.parent_path() == parsed.InstallDir)
        throw UsageError(say("Папка программы должна быть задана полным путём: ",
                             "The program's folder must be an absolute path: ") + args[7]);
    if (parsed.DownloadURL.empty())
        throw UsageError(say("Не задан адрес загрузки", "No download address given"));
    return parsed;
}

void RenameFolder(const fs::path& from, const fs::path& to, std::error_code& error)
{
    fs::rename(from, to, error);
}

fs::path InstallUpdate(const Arguments& arguments, const std::function<void(const std::string&)>& log,
                       const MoveFolder& move, const DownloadProgress& downloaded)
{
    const Wording say(arguments.Russian);
    const fs::path& installDir = arguments.InstallDir;
    std::error_code error;
    if (!fs::is_directory(installDir, error))
        throw UpdateError(say("Папка программы не найдена: ", "The program's folder does not exist: ") +
                          installDir.string());

    WorkFolder work(installDir, say);
    // Both files sit in the work folder, so they go away with it on every outcome.
    const fs::path archive = work.Path() / "download.tar.gz";
    const fs::path checksumFile = work.Path() / "download.tar.gz.sha256";
    const DownloadProxy proxy{arguments.ProxyHost, arguments.ProxyPort, arguments.ProxyUser, arguments.ProxyPassword};

    log(say("Загрузка ", "Downloading ") + arguments.DownloadURL);
    Download(arguments.DownloadURL, proxy, archive, MaxArchiveBytes, say, downloaded);
    // Fetched without progress and capped at 4096 bytes.
    Download(service::ChecksumURL(arguments.DownloadURL), proxy, checksumFile, MaxChecksumFileBytes, say);
    log(say("Проверка загруженного архива", "Checking the downloaded archive"));

    const std::string expected = service::ChecksumFrom(ReadFile(checksumFile));
    if (expected.empty())
        throw UpdateError(say("Файл контрольной суммы не содержит SHA-256: ", "The checksum file holds no SHA-256: ") +
                          service::ChecksumURL(arguments.DownloadURL));
    // Checked before anything is unpacked, so a damaged archive is never extracted.
    if (service::Sha256OfFile(archive) != expected)
        throw UpdateError(say("Контрольная сумма загруженного архива не совпадает: архив повреждён",
                              "The downloaded archive does not match its checksum: it is damaged"));

    std::vector<std::string> names;
    try {
        names = service::ListArchive(archive);
    } catch (const service::PackageError& failure) {
        throw UpdateError(say("Архив повреждён: ", "The archive is damaged: ") + failure.what());
    }
    // Every member name is checked before extraction starts, so one bad path stops the update with
    // nothing unpacked.
    for (const std::string& name : names)
        if (!service::IsSafeMemberName(name))
            throw UpdateError(say("Архив содержит недопустимый путь: ", "The archive holds a path outside its folder: ") +
                              name);
    const fs::path newDir = work.Path() / "new";
    fs::create_directory(newDir);
    log(say("Распаковка в ", "Unpacking into ") + newDir.string());
    try {
        service::ExtractArchive(archive, newDir);
    } catch (const service::PackageError& failure) {
        throw UpdateError(say("Не удалось распаковать архив: ", "Could not unpack the archive: ") + failure.what());
    }
    // The program must lie at the top of the unpacked tree and be runnable, or the swap does not
    // happen.
    if (!IsExecutableFile(newDir / arguments.ModuleName))
        throw UpdateError(say("В архиве нет программы ", "The archive does not hold the program ") +
                          arguments.ModuleName);
    try {
        KeepLocalFiles(installDir, newDir);
    } catch (const fs::filesystem_error& failure) {
        throw UpdateError(say("Не удалось перенести настройки: ", "Could not carry the settings over: ") +
                          failure.what());
    }

    // The swap: the old folder goes aside, the new one takes its place; if that
    // fails, the old one comes back.
    log(say("Замена установленной версии в ", "Replacing the installed version at ") + installDir.string());
    const fs::path previous = work.Path() / "previous";
    // A failure here leaves installDir untouched, so throwing is enough; the destructor clears the
    // work folder.
    move(installDir, previous, error);
    if (error)
        throw UpdateError(say("Не удалось переместить папку ", "Could not move the folder ") + installDir.string() +
                          ": " + error.message());
    // Between the two moves nothing is at installDir, so a failure here moves the old folder back.
    move(newDir, installDir, error);
    if (error) {
        std::error_code restored;
        move(previous, installDir, restored);
        // The restore itself failed: the work folder is kept, as previous holds the only copy of
        // the old installation, and the message tells where.
        if (restored)
            work.Keep();
        throw UpdateError(say("Не удалось установить новую версию в ", "Could not put the new version in place at ") +
                          installDir.string() + ": " + error.message() +
                          (restored ? say(". Старая версия осталась в ", ". The old version stays at ") + previous.string()
                                    : std::string()));
    }
    log(say("Установлена версия ", "Installed version ") + arguments.ActVersion + say(" в ", " at ") +
        installDir.string());
    // Without "--start" the program is the module in the installed folder; on return the work
    // folder, previous included, is removed.
    return arguments.StartProgram.value_or(installDir / arguments.ModuleName);
}

} // namespace ardvion::renewer
