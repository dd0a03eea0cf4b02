#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <sys/wait.h>

namespace ardvion::cli::test_support {

// Runs `ardvion-cli COMMAND ARGUMENTS` through the shell, as support staff would;
// its exit status, and what it printed on both outputs together.
inline std::pair<int, std::string> RunCliProgram(const std::string& command, const std::string& arguments)
{
    std::unique_ptr<FILE, int (*)(FILE*)> program(
        ::popen((std::string(ARDVION_CLI_PROGRAM) + " " + command + " " + arguments + " 2>&1").c_str(), "r"),
        &::pclose);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, program.get()))
        output += buffer;
    const int status = ::pclose(program.release());
    return {WEXITSTATUS(status), output};
}

}  // namespace ardvion::cli::test_support
