/*
 * Fetches one address over HTTP or HTTPS into a file with libcurl and turns every way the transfer
 * can end badly into an UpdateError in the caller's language. Download sets up one easy handle and
 * sends body writes to WriteToFile with the open file. When a callback is given, transfer reports
 * go to ReportProgress. The deleters release handle and file on every return and throw.
 */
#include "renewer/download.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace ardvion::renewer {

namespace {

struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// curl passes size 1, so fwrite's item count is the byte count curl checks; a short write, such as
// on a full disk, makes curl end the transfer with a write error.
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

// curl hands the download's total and received bytes first and the upload's pair last, which is
// ignored; returning 0 lets the transfer go on.
int ReportProgress(void* progress, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    (*static_cast<const DownloadProgress*>(progress))(static_cast<std::uint64_t>(received),
                                                      static_cast<std::uint64_t>(total));
    return 0;
}

} // namespace

void Download(const std::string& url, const DownloadProxy& proxy, const std::filesystem::path& target,
              std::uint64_t maxBytes, const Wording& say, const DownloadProgress& progress)
{
    // Initialised once per process on the first call; a failure is remembered, so every later call
    // throws too.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<CURL, CurlDeleter> easy(initialised == CURLE_OK ? curl_easy_init() : nullptr);
    if (!easy)
        throw UpdateError(say("Не удалось инициализировать библиотеку HTTP", "Could not initialise the HTTP library"));
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(target.c_str(), "wb"));
    if (!file)
        throw UpdateError(say("Не удалось создать файл ", "Could not create the file ") + target.string());

    CURL* handle = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A large archive may take long; a transfer that stalls may not.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    // Below one byte a second for 60 seconds curl gives up, while a steady transfer has no overall
    // time limit.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, file.get());
    if (progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ReportProgress);
        // The callback's address is used only during curl_easy_perform below, while the reference
        // is still valid.
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
    }
    if (!proxy.Host.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.Host.c_str());
        if (proxy.Port > 0)
            curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        if (!proxy.User.empty())
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy.User.c_str());
        if (!proxy.Password.empty())
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    }

    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Checked before the outcome is judged but reported last, so a transfer or status error takes
    // precedence over a write error.
    const bool written = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    const std::string what = say("Загрузка ", "Download of ") + url + ": ";
    if (result == CURLE_PARTIAL_FILE)
        throw UpdateError(what + say("получена не целиком", "incomplete"));
    if (result == CURLE_FILESIZE_EXCEEDED)
        throw UpdateError(what + say("файл больше допустимого размера", "the file is larger than allowed"));
    if (result != CURLE_OK)
        throw UpdateError(what + (error[0] ? error : curl_easy_strerror(result)));
    // After redirects this is the final response's status; anything but 200 is refused.
    if (status != 200)
        throw UpdateError(what + say("сервер ответил кодом ", "the server answered with status ") +
                          std::to_string(status));
    if (!written)
        throw UpdateError(say("Не удалось записать файл ", "Could not write the file ") + target.string());
}

} // namespace ardvion::renewer
