/*
 * Asks the server directory once and prints its menu of connections, each numbered, followed by
 * that entry's connection paths, indented and numbered from 0. The menu and path replies are line
 * lists read in step: path line i belongs to menu entry i. Any outcome other than an answer prints
 * the failure report and returns 1.
 */
#include "cli/directory_command.h"

#include "directory/directory_reply.h"
#include "directory/directory_request.h"
#include "service/failure_report.h"

#include <ostream>

namespace ardvion::cli {

int RunDirectory(const DirectoryOptions& options, std::ostream& out, std::ostream& err)
{
    const directory::DirectoryOutcome outcome =
        directory::AskDirectory({{options.url}, options.softwareID, options.menuID, options.transport});
    if (outcome.kind != directory::DirectoryOutcome::Kind::Answered) {
        err << service::FailureReport{outcome.ErrorMessage, outcome.ErrorCode}.Message() << '\n';
        return 1;
    }
    const auto menu = directory::SplitReplyLines(outcome.Menu);
    const auto paths = directory::SplitReplyLines(outcome.Paths);
    for (std::size_t i = 0; i < menu.size(); ++i) {
        out << '[' << i << "] " << menu[i] << '\n';
        // When the menu has more lines than the path reply, the extra entries print without paths.
        // For example, with two menu lines and one path line, entry [1] is listed alone.
        if (i >= paths.size())
            continue;
        const auto connectionPaths = directory::SplitPathsLine(paths[i]);
        for (std::size_t p = 0; p < connectionPaths.size(); ++p)
            out << "    " << p << '\t' << connectionPaths[p] << '\n';
    }
    return 0;
}

} // namespace ardvion::cli
