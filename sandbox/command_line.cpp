/*
 * Turns the argument list, without the program's name, into one of four requests: serve options,
 * an admin command, help, or the program's own version. Anything that cannot run throws UsageError
 * with a message. A list starting with admin is handed whole to ParseAdmin. Otherwise each flag is
 * read in turn, and ValueOf takes the argument after a flag as its value. The file also checks
 * four-part version texts and builds the help text from the engine's scenario names and the admin
 * command table.
 */
#include "sandbox/command_line.h"

#include "sandbox/admin.h"
#include "sandbox/engine.h"

#include <charconv>

namespace ardvion::sandbox {
namespace {

// Moves index onto the flag's value, so the caller's loop goes on after the pair. A flag given as
// the last argument has no value and is refused, naming the flag.
const std::string& ValueOf(const std::vector<std::string>& args, std::size_t& index)
{
    if (index + 1 >= args.size())
        throw UsageError("Не задано значение параметра " + args[index]);
    return args[++index];
}

int ParsePort(const std::string& text)
{
    int port = -1;
    // from_chars must consume the whole text: "80x" stops early, "" and "+80" fail to parse, and
    // an overflowing number reports an error. All of these are refused, like "-1" and other values
    // outside 0 to 65535.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535)
        throw UsageError("Порт должен быть числом от 0 до 65535: " + text);
    return port;
}

CommandLine ParseAdmin(const std::vector<std::string>& args)
{
    AdminOptions options;
    // Index 0 holds the word admin itself.
    std::size_t i = 1;
    // Options are read only up to the first argument that does not start with "--".
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        if (args[i] == "--db")
            options.dbFile = ValueOf(args, i);
        else if (args[i] == "--help")
            return HelpRequest{};
        else
            throw UsageError("Неизвестный параметр: " + args[i]);
    }
    if (options.dbFile.empty())
        throw UsageError("Не задан файл базы данных (--db ФАЙЛ)");
    // Everything from the first non-option argument on becomes the command, flags included: "admin
    // --db a.db NAME --x" gives the command NAME, --x.
    options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (options.command.empty())
        throw UsageError("Не указана команда администрирования (список: --help)");
    return options;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    // admin counts only as the first argument. --version is the version request only when it
    // stands alone; anywhere else it takes a value to declare.
    if (!args.empty() && args[0] == "admin")
        return ParseAdmin(args);
    if (args.size() == 1 && args[0] == "--version")
        return VersionRequest{};

    ServeOptions options;
    // A port of 0 is a valid choice and is also the default, so this flag tells a given 0 apart
    // from an absent --port.
    bool portGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help wins as soon as it is reached, but an unknown or incomplete flag before it is still
        // thrown first. A repeated flag overwrites the earlier value.
        if (arg == "--help" || arg == "-h") {
            return HelpRequest{};
        } else if (arg == "--port") {
            options.port = ParsePort(ValueOf(args, i));
            portGiven = true;
        } else if (arg == "--db") {
            options.dbFile = ValueOf(args, i);
        } else if (arg == "--scenario") {
            options.scenario = ValueOf(args, i);
        } else if (arg == "--version") {
            options.version = ValueOf(args, i);
            if (!IsFileVersion(*options.version))
                throw UsageError("Версия должна состоять из четырёх чисел через точку: " + *options.version);
        } else if (arg == "--package") {
            options.package = ValueOf(args, i);
        } else if (arg == "--deb") {
            options.deb = ValueOf(args, i);
        } else {
            throw UsageError("Неизвестный параметр: " + arg);
        }
    }
    if (!portGiven)
        throw UsageError("Не задан порт (--port N; 0 — любой свободный)");
    if (options.dbFile.empty())
        throw UsageError("Не задан файл базы данных (--db ФАЙЛ)");
    if (options.scenario.empty())
        throw UsageError("Не задан сценарий (--scenario ИМЯ)");
    return options;
}

bool IsFileVersion(std::string_view text)
{
    int parts = 0;
    for (std::size_t start = 0; start <= text.size(); ++parts) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const auto part = text.substr(start, dot - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        start = dot + 1;
    }
    return parts == 4;
}

std::string HelpText()
{
    // Scenario names are joined by ", ", with no separator before the first.
    std::string scenarios;
    for (const auto name : Engine::ScenarioNames())
        scenarios += (scenarios.empty() ? "" : ", ") + std::string(name);

    std::string text =
        "Учебная биржа: серверы справочника путей, обновлений, входа, объявлений и торгов на 127.0.0.1.\n"
        "\n"
        "  ardvion-sandbox --port N --db ФАЙЛ --scenario ИМЯ [--version X.Y.Z.W] [--package ПАПКА]\n"
        "                  [--deb ФАЙЛ]\n"
        "      Запускает биржу. --port 0 выбирает свободный порт; первая строка вывода:\n"
        "      \"listening on 127.0.0.1:ПОРТ\". Новая база заполняется сценарием ("
        + scenarios
        + "),\n"
          "      существующая сохраняет своё состояние. --version объявляет текущую версию\n"
          "      программы для сервера обновлений; --package отдаёт содержимое ПАПКИ (например,\n"
          "      build/bin) как её загрузку: GET /download/ardvion.tar.gz и .sha256 рядом; программы\n"
          "      в ней несут объявленную версию. --deb отдаёт ФАЙЛ как системный пакет той же версии:\n"
          "      GET /download/ardvion.deb и .sha256 рядом.\n"
          "      Остановка: SIGTERM или Ctrl-C.\n"
          "\n"
          "  ardvion-sandbox --version\n"
          "      Печатает версию программы.\n"
          "\n"
          "  ardvion-sandbox admin --db ФАЙЛ КОМАНДА [АРГУМЕНТЫ]\n"
          "      Управляет биржей через ту же базу, в том числе пока сервер работает.\n"
          "      Команды:\n";
    // Each admin command prints its name and any arguments on one line, then its description
    // indented on the next.
    for (const auto& command : AdminCommands()) {
        std::string usage = "        " + std::string(command.name);
        if (!command.arguments.empty())
            usage += " " + std::string(command.arguments);
        text += usage + "\n            " + std::string(command.description) + "\n";
    }
    return text;
}

}  // namespace ardvion::sandbox
