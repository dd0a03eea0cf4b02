/*
 * Builds the addresses of an update's checksum file and Debian package from the archive address,
 * computes and parses SHA-256 checksums, and packs, lists and unpacks gzip tar archives by running
 * the tar program. Every archive operation goes through RunTar. RunTar spawns tar without a shell,
 * reads its stdout and stderr through two pipes until both close, and then waits for it.
 * RequireSuccess turns a nonzero exit into a PackageError that carries tar's first stderr line.
 * Sha256OfFile and ChecksumFrom both yield lower-case hex, so their results compare directly, and
 * each returns an empty string when it fails.
 */
#include "service/update_package.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>

#include <fcntl.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed unchanged to the spawned tar.
extern char** environ;

namespace ardvion::service {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ChecksumSuffix = ".sha256";

// The outcome of one tar run; exitCode stays -1 when tar was not spawned or ended by a signal
// instead of exiting.
struct ProgramRun {
    int exitCode = -1;
    std::string output; // stdout
    std::string errors; // stderr
};

// Reads both pipes to their end without letting either fill up.
void Drain(int outFd, int errFd, ProgramRun& run)
{
    char buffer[65536];
    // Loops until both pipes have reached end of file. Once a pipe's end is seen, its flag drops
    // it from the select set, so it is not polled again.
    for (bool outOpen = true, errOpen = true; outOpen || errOpen;) {
        fd_set ready;
        FD_ZERO(&ready);
        if (outOpen)
            FD_SET(outFd, &ready);
        if (errOpen)
            FD_SET(errFd, &ready);
        // Select blocks with no timeout. An interrupted select is retried; any other failure stops
        // reading.
        if (select(std::max(outFd, errFd) + 1, &ready, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Serves stdout and stderr in the same pass, appending each read of up to 64 KiB to its
        // own string. A child blocked writing to one pipe is therefore never left waiting while
        // the other is read.
        for (auto [fd, open, text] : {std::tuple{outFd, &outOpen, &run.output}, std::tuple{errFd, &errOpen, &run.errors}}) {
            if (!*open || !FD_ISSET(fd, &ready))
                continue;
            const ssize_t got = read(fd, buffer, sizeof buffer);
            // A read of zero means the writer closed the pipe. A failure other than EINTR also
            // marks that side closed, while EINTR leaves it open for the next pass.
            if (got > 0)
                text->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                *open = false;
        }
    }
}

// Runs `tar` with the arguments (never through a shell) to its end.
ProgramRun RunTar(std::vector<std::string> args)
{
    // The arguments are taken by value so they can be given argv[0]. The char pointers in argv
    // point into these strings, which outlive the spawn.
    args.insert(args.begin(), "tar");
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of tar. The dup2 actions still give tar the write
    // ends as its stdout and stderr, because dup2 clears the flag on the new descriptor.
    if (pipe2(out, O_CLOEXEC) != 0)
        throw PackageError(std::string("tar: ") + std::strerror(errno));
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw PackageError(std::string("tar: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "tar", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends at once. Otherwise Drain would never see end of file,
    // because the parent itself would still hold a writer.
    close(out[1]);
    close(err[1]);

    ProgramRun run;
    if (spawned == 0) {
        Drain(out[0], err[0], run);
        int status = 0;
        // Retries a waitpid interrupted by a signal. A normal exit yields tar's status; death by a
        // signal leaves -1.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    close(err[0]);
    // The read ends are closed before a spawn failure is thrown. posix_spawnp returns the error
    // number itself rather than setting errno.
    if (spawned != 0)
        throw PackageError(std::string("tar: ") + std::strerror(spawned));
    return run;
}

void RequireSuccess(const ProgramRun& run)
{
    if (run.exitCode != 0) {
        // Keeps only the first line of stderr; text without a newline is kept whole. With empty
        // stderr and exit 2, the message is "tar: exit code 2".
        const std::string complaint = run.errors.substr(0, run.errors.find('\n'));
        throw PackageError(complaint.empty() ? "tar: exit code " + std::to_string(run.exitCode) : complaint);
    }
}

} // namespace

namespace {

// Where the address's path ends: before its query or fragment.
std::size_t PathEnd(const std::string& url)
{
    // Takes the earliest '?' or '#'. A missing one gives npos, which loses against the size, so an
    // address with neither ends at its full length.
    return std::min({url.find('?'), url.find('#'), url.size()});
}

} // namespace

// Inserts the suffix where the path ends, so a query stays after it: "a.tar.gz?x=1" becomes
// "a.tar.gz.sha256?x=1".
std::string ChecksumURL(const std::string& archiveUrl)
{
    const std::size_t pathEnd = PathEnd(archiveUrl);
    return archiveUrl.substr(0, pathEnd) + std::string(ChecksumSuffix) + archiveUrl.substr(pathEnd);
}

std::string SystemPackageURL(const std::string& archiveUrl)
{
    constexpr std::string_view archiveEnding = ".tar.gz";
    const std::size_t pathEnd = PathEnd(archiveUrl);
    const std::string_view path = std::string_view(archiveUrl).substr(0, pathEnd);
    // Only the path part is tested, so ".tar.gz" inside a query does not count. For example,
    // "a.tar.gz?k=v" becomes "a.deb?k=v".
    if (!path.ends_with(archiveEnding))
        return archiveUrl;
    return std::string(path.substr(0, path.size() - archiveEnding.size())) + ".deb" + archiveUrl.substr(pathEnd);
}

std::string ChecksumFileText(const std::string& digest, std::string_view archiveName)
{
    // Digest, two spaces, name and a newline, the layout ChecksumFrom reads back by its first
    // word.
    return digest + "  " + std::string(archiveName) + "\n";
}

std::string Sha256OfFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Returns empty when the file cannot be opened or the digest context cannot be made.
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    char buffer[65536];
    // The loop also accepts the final short read, where read fails but gcount is positive, so the
    // file's tail is hashed too.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(in.gcount()));
    // Only a read error gives empty. Reaching end of file is the normal way out of the loop.
    if (in.bad())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    // Each byte becomes two hex digits, high nibble first. SHA-256's 32 bytes give 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0xF];
    }
    return text;
}

std::string ChecksumFrom(const std::string& checksumFileText)
{
    std::istringstream in(checksumFileText);
    std::string word;
    in >> word;
    // Only the first whitespace-separated word is tested, so the file name after it is ignored.
    // Empty text or anything other than exactly 64 hex digits gives empty.
    if (word.size() != 64 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return {};
    // Upper-case digits are accepted and lowered, so the result compares equal to Sha256OfFile's
    // output.
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

void PackFolder(const fs::path& folder, const fs::path& archive)
{
    // "-C folder" with "." stores the members as "./name", which packs the folder's content rather
    // than the folder itself.
    RequireSuccess(RunTar({"-czf", archive.string(), "-C", folder.string(), "."}));
}

std::vector<std::string> ListArchive(const fs::path& archive)
{
    const ProgramRun run = RunTar({"-tzf", archive.string()});
    // The listing reads the archive whole, so a tar failure here raises PackageError before any
    // name is returned.
    RequireSuccess(run);
    std::vector<std::string> names;
    std::istringstream lines(run.output);
    // Each line of tar's listing becomes one name, in archive order.
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

bool IsSafeMemberName(const std::string& name)
{
    const fs::path path(name);
    if (name.empty() || path.is_absolute())
        return false;
    // Tests every path element, so "a/../b" is rejected while "a..b" and "./x" pass.
    for (const auto& part : path)
        if (part == "..")
            return false;
    return true;
}

void ExtractArchive(const fs::path& archive, const fs::path& folder)
{
    // tar changes into the folder first, so the folder must already exist. A failure there reaches
    // RequireSuccess as a PackageError.
    RequireSuccess(RunTar({"-xzf", archive.string(), "-C", folder.string(), "--no-same-owner"}));
}

} // namespace ardvion::service
