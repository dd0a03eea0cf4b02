// ardvion-cli: the exchange's services from the command line, on the same
// service library as the terminal.

#include "cli/deal_commands.h"
#include "cli/directory_command.h"
#include "cli/login_command.h"
#include "cli/signature_commands.h"
#include "cli/trading_call.h"
#include "core/version.h"
#include "deals/deal_document.h"
#include "platform/paths.h"
#include "service/soap_value.h"
#include "service/trading_client.h"

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed on stderr with exit status 2 for every argument error, and handed to AnswerVersionOrHelp
// for help requests.
constexpr const char* Usage =
    "usage:\n"
    "  ardvion-cli call --url BASE --key KEY [--json] [connection options] OPERATION [KEY=VALUE ...]\n"
    "      sends one trading operation (the fields become its request text) and prints\n"
    "      the decoded records, one per line, or JSON with --json\n"
    "  ardvion-cli directory --url ENDPOINT [--software-id ID] [--menu-id ID] [connection options]\n"
    "      asks the server directory (ENDPOINT as in PathLoaderURL) and prints the\n"
    "      connections on offer with their paths (0 trading, 1 update, 2 login, 3 notices)\n"
    "  ardvion-cli login --url LOGIN_ADDRESS --user NAME --password P [--software-id ID] [connection options]\n"
    "      logs in by password and prints the session key, trader, firm and role\n"
    "  ardvion-cli certificates [crypto options]\n"
    "      lists the key containers and crypto-service certificates a signature login offers:\n"
    "      name, provider type, provider name, unique name (tab-separated)\n"
    "  ardvion-cli sign --container NAME [--password P] [--time YYYY-MM-DDTHH:MM:SS] [--out FILE]\n"
    "                   [crypto options] FILE\n"
    "      writes the detached CMS signature (DER) of FILE to --out (default FILE.p7s)\n"
    "  ardvion-cli deals --url BASE --key KEY [--session ID] [--section ID] [--own yes] [--first N]\n"
    "                    [--count N] [--currency BYN|RUB|EUR|USD] [connection options]\n"
    "      prints a page of the session's deals (all, or the firm's own with --own yes): the count\n"
    "      and total, then one line per deal with the grid's cells (tab-separated)\n"
    "  ardvion-cli deal-document --url BASE --key KEY --deal ID [--out FILE] [--session ID] [--section ID]\n"
    "                    [connection options]\n"
    "      writes the deal's confirmation workbook (.xls) to FILE, else under the deal's number into\n"
    "      the documents folder (~/Documents/VELT/ardvion-cli), and prints its path\n"
    "  (--session: the session's number; without it the section's first session)\n"
    "crypto options:\n"
    "  --crypto-server ADDRESS --crypto-port PORT (the local crypto service; 127.0.0.1:49018)\n"
    "connection options:\n"
    "  --proxy HOST:PORT --proxy-user NAME --proxy-password PASSWORD --ca-file PEM\n"
    "exit status: 0 success, 1 refused by the exchange, 2 fault, transport failure or bad arguments;\n"
    "  directory, login: 0 success, 1 refused or not reached, 2 bad arguments\n";

// Options "--name value" and the flag "--json" before the positional words.
struct Arguments {
    // Keyed by the option's name without its leading dashes. A repeated option keeps its last
    // value.
    std::map<std::string, std::string> options;
    bool json = false;
    // The positional words: the first word not starting with "--" and everything after it.
    std::vector<std::string> words;
};

// Reads argv from index first, so the command word is skipped. Once a positional word appears,
// later "--x" words are positional too: "call --url U OP --json" yields the words OP and "--json".
// Returns nothing when an option other than "--json" is the last argument and so has no value.
std::optional<Arguments> Parse(int argc, char** argv, int first)
{
    Arguments arguments;
    for (int i = first; i < argc; ++i) {
        const std::string word = argv[i];
        if (!arguments.words.empty() || !word.starts_with("--")) {
            arguments.words.push_back(word);
        } else if (word == "--json") {
            arguments.json = true;
        } else if (i + 1 < argc) {
            arguments.options[word.substr(2)] = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// An absent option reads as empty, which can't be told apart from one given as empty. Callers that
// must tell them apart test options.contains or find first.
std::string Option(const Arguments& arguments, const std::string& name)
{
    const auto found = arguments.options.find(name);
    return found == arguments.options.end() ? std::string() : found->second;
}

// The terminal's own identifier unless the caller names another (an empty one too).
std::string SoftwareIdOption(const Arguments& arguments)
{
    const auto found = arguments.options.find("software-id");
    return found == arguments.options.end() ? ardvion::core::SoftwareID : found->second;
}

// Proxy host, user and password, plus the extra CA file; options not given stay empty.
ardvion::service::TransportSettings Transport(const Arguments& arguments)
{
    ardvion::service::TransportSettings settings;
    settings.proxy = {Option(arguments, "proxy"), Option(arguments, "proxy-user"),
                      Option(arguments, "proxy-password")};
    settings.extraCaFile = Option(arguments, "ca-file");
    return settings;
}

// The trading service at --url, called with the session key --key.
void Connect(ardvion::service::TradingClient& client, const Arguments& arguments)
{
    client.SetBasePath(Option(arguments, "url"));
    const auto now = std::chrono::system_clock::now();
    // The session key is sent with the current time and the local offset from UTC in minutes, both
    // taken at the same instant. An empty --key is passed on as is.
    client.SetCredentials({Option(arguments, "key"), now, ardvion::service::LocalUtcOffsetMinutes(now)});
}

int Call(const Arguments& arguments)
{
    const std::string url = Option(arguments, "url");
    // Needs --url and at least the operation word; --key is not checked here.
    if (url.empty() || arguments.words.empty()) {
        std::cerr << Usage;
        return 2;
    }
    ardvion::service::TradingClient client(Transport(arguments));
    Connect(client, arguments);
    // The first word names the operation and the remaining words are its KEY=VALUE fields, in
    // order.
    const ardvion::cli::CallOptions options{
        arguments.words.front(), {arguments.words.begin() + 1, arguments.words.end()}, arguments.json};
    return ardvion::cli::RunTradingCall(client, options, std::cout, std::cerr);
}

// An empty or absent option gives nothing, so callers apply their default. Trailing text is
// rejected: for "12x", std::stoi uses 2 characters of 3 and this throws. std::stoi itself throws
// for text with no leading number or a value outside int. Callers turn any throw into the usage
// and exit 2.
std::optional<int> NumberOption(const Arguments& arguments, const std::string& name)
{
    const std::string text = Option(arguments, name);
    if (text.empty())
        return std::nullopt;
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size())
        throw std::invalid_argument("--" + name + ": " + text);
    return value;
}

int Deals(const Arguments& arguments)
{
    // The deals command takes no positional words.
    if (Option(arguments, "url").empty() || !arguments.words.empty()) {
        std::cerr << Usage;
        return 2;
    }
    ardvion::cli::DealsOptions options;
    try {
        options.sectionId = NumberOption(arguments, "section").value_or(1);
        options.sessionId = NumberOption(arguments, "session");
        // Only the exact word "yes" selects the firm's own deals; any other value lists all deals.
        options.own = Option(arguments, "own") == "yes";
        options.first = NumberOption(arguments, "first").value_or(1);
        options.count = NumberOption(arguments, "count").value_or(50);
    } catch (const std::exception&) {
        std::cerr << Usage;
        return 2;
    }
    // Set only when given, so the BYN default stays otherwise. A given value is checked by
    // RunDeals.
    if (arguments.options.contains("currency"))
        options.currency = Option(arguments, "currency");
    ardvion::service::TradingClient client(Transport(arguments));
    Connect(client, arguments);
    return ardvion::cli::RunDeals(client, options, std::cout, std::cerr);
}

int DealDocument(const Arguments& arguments)
{
    if (Option(arguments, "url").empty() || !arguments.words.empty()) {
        std::cerr << Usage;
        return 2;
    }
    ardvion::cli::DealDocumentOptions options;
    try {
        options.sectionId = NumberOption(arguments, "section").value_or(1);
        options.sessionId = NumberOption(arguments, "session");
        // A missing --deal becomes 0, which RunDealDocument rejects with exit 2.
        options.dealId = NumberOption(arguments, "deal").value_or(0);
    } catch (const std::exception&) {
        std::cerr << Usage;
        return 2;
    }
    // Tested with contains rather than Option, so that only a given --out overrides saving into
    // the documents folder.
    if (arguments.options.contains("out"))
        options.out = Option(arguments, "out");
    // Derived from the platform's documents folder and this executable's base name.
    options.documentsFolder = ardvion::deals::DealDocumentsFolder(
        ardvion::platform::DocumentsFolder(),
        ardvion::platform::ExecutableBaseName(ardvion::platform::ExecutablePath()));
    ardvion::service::TradingClient client(Transport(arguments));
    Connect(client, arguments);
    return ardvion::cli::RunDealDocument(client, options, std::cout, std::cerr);
}

int Directory(const Arguments& arguments)
{
    const std::string url = Option(arguments, "url");
    // The directory command needs only --url; --key is not used.
    if (url.empty() || !arguments.words.empty()) {
        std::cerr << Usage;
        return 2;
    }
    const ardvion::cli::DirectoryOptions options{url, SoftwareIdOption(arguments), Option(arguments, "menu-id"),
                                                 Transport(arguments)};
    return ardvion::cli::RunDirectory(options, std::cout, std::cerr);
}

int Login(const Arguments& arguments)
{
    const std::string url = Option(arguments, "url");
    // --user must be present, even if empty. A missing --password is sent as empty.
    if (url.empty() || !arguments.options.contains("user") || !arguments.words.empty()) {
        std::cerr << Usage;
        return 2;
    }
    const ardvion::cli::LoginOptions options{url, Option(arguments, "user"), Option(arguments, "password"),
                                             SoftwareIdOption(arguments), Transport(arguments)};
    return ardvion::cli::RunLogin(options, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv)
{
    // Version and help requests are answered before any parsing and exit 0.
    if (ardvion::core::AnswerVersionOrHelp(argc, argv, "ardvion-cli", Usage))
        return 0;
    // argv[1] is the command. Without one, the command is empty and falls through to the usage.
    const std::string command = argc > 1 ? argv[1] : "";
    // Parsed before dispatch, so a trailing option with no value fails every command, including an
    // unknown one.
    const auto arguments = Parse(argc, argv, 2);
    if (!arguments) {
        std::cerr << Usage;
        return 2;
    }
    if (command == "call")
        return Call(*arguments);
    if (command == "certificates")
        return ardvion::cli::ListCertificates(arguments->options, std::cout, std::cerr);
    if (command == "sign")
        return ardvion::cli::SignFile(arguments->options, arguments->words, std::cout, std::cerr);
    if (command == "directory")
        return Directory(*arguments);
    if (command == "login")
        return Login(*arguments);
    if (command == "deals")
        return Deals(*arguments);
    if (command == "deal-document")
        return DealDocument(*arguments);
    // An unknown or missing command.
    std::cerr << Usage;
    return 2;
}
