#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::directory {

// The lines of a directory reply text. Every LF becomes CR LF first, and then a
// CR, an LF or a CR LF ends a line, so a text that already used CR LF gives an
// empty line after each line; a break at the very end adds no empty line.
std::vector<std::string> SplitReplyLines(std::string_view text);

// The paths of one connection: its line split at each tab, an empty path
// between two tabs keeping its place as an empty entry.
std::vector<std::string> SplitPathsLine(std::string_view line);

// One connection of the reply.
struct Connection {
    std::string MenuCaption;
    std::vector<std::string> Paths; // by startup::service_path
    std::string BasePath;           // the trading service's path
};

// The connection at `index` of the reply; none when the index is outside the
// menu or the paths text has no line for it.
std::optional<Connection> TakeConnection(std::string_view menu, std::string_view paths, int index);

} // namespace ardvion::directory
