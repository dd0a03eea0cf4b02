#pragma once

// What the readers this project did not write (xlrd and LibreOffice) see in a
// workbook file, as inspect_xls.py reports it.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ardvion::test_support {

inline nlohmann::json InspectWorkbook(const std::filesystem::path& file, bool withLibreOffice)
{
    const std::string command = std::string("/usr/bin/python3 '") + ARDVION_INSPECT_XLS + "' '" + file.string() +
                                "'" + (withLibreOffice ? " --libreoffice" : "") + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    if (::pclose(pipe) != 0)
        throw std::runtime_error("inspect_xls.py failed: " + output);
    return nlohmann::json::parse(output);
}

}  // namespace ardvion::test_support
