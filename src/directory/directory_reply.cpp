/*
 * Splits the directory's reply texts into lines and the lines into paths, and picks out one
 * connection by index. Both splits go through SplitAtBreaks: reply text has each LF turned into CR
 * LF first, and a paths line has each tab turned into a break.
 */
#include "directory/directory_reply.h"

#include "startup/service_paths.h"

namespace ardvion::directory {

namespace {

std::string Replaced(std::string_view text, char from, std::string_view to)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == from)
            result += to;
        else
            result += c;
    }
    return result;
}

// Lines end at CR, LF or CR LF; text after the last break is a line of its own.
std::vector<std::string> SplitAtBreaks(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(at));
            break;
        }
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
        // A CR followed by an LF counts as one break; this is why SplitReplyLines turns "a\r\nb"
        // into "a\r\r\nb" and so "a", "", "b".
        if (text[end] == '\r' && at < text.size() && text[at] == '\n')
            ++at;
    }
    return lines;
}

} // namespace

std::vector<std::string> SplitReplyLines(std::string_view text)
{
    return SplitAtBreaks(Replaced(text, '\n', "\r\n"));
}

std::vector<std::string> SplitPathsLine(std::string_view line)
{
    // "x\t\ty" gives "x", "", "y"; a tab at the end adds no empty path.
    return SplitAtBreaks(Replaced(line, '\t', "\r\n"));
}

std::optional<Connection> TakeConnection(std::string_view menu, std::string_view paths, int index)
{
    const std::vector<std::string> menuLines = SplitReplyLines(menu);
    // The menu decides which indices exist; the paths text must reach at least as far.
    if (index < 0 || static_cast<std::size_t>(index) >= menuLines.size())
        return std::nullopt;
    const std::vector<std::string> pathLines = SplitReplyLines(paths);
    if (static_cast<std::size_t>(index) >= pathLines.size())
        return std::nullopt;
    Connection connection;
    connection.MenuCaption = menuLines[index];
    connection.Paths = SplitPathsLine(pathLines[index]);
    // With too few paths for the trading entry, BasePath stays empty.
    if (connection.Paths.size() > startup::service_path::Trading)
        connection.BasePath = connection.Paths[startup::service_path::Trading];
    return connection;
}

} // namespace ardvion::directory
