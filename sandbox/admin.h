#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::sandbox {

class Engine;

// One command of `ardvion-sandbox admin`: how it is called and what it does.
struct AdminCommand {
    std::string_view name;
    std::string_view arguments;
    std::string_view description;
};

std::span<const AdminCommand> AdminCommands();

// Runs one admin command (its name, then its arguments) on the store and writes what
// it did to out. A wrong call raises UsageError, a refused one AdminError; both carry
// a Russian text.
void RunAdminCommand(Engine& engine, const std::vector<std::string>& command, std::ostream& out);

}  // namespace ardvion::sandbox
