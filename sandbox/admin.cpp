/*
 * Runs one administrator command against the sandbox engine. RunAdminCommand takes the command
 * already split into words, with word 0 as its name. It checks the argument count against the
 * Commands table, parses numbers and times from the words, calls the matching Engine method and
 * writes a one-line Russian confirmation to out. Commands on blocks go to RunBlockCommand, which
 * is tried last; its false return makes the name unknown. Bad input throws UsageError, and an
 * unknown session key throws AdminError.
 */
#include "sandbox/admin.h"

#include "sandbox/command_line.h"
#include "sandbox/engine.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <ostream>

namespace ardvion::sandbox {
namespace {

// Each entry holds the name, the argument syntax and the description, and AdminCommands hands out
// the same entries. RequireArguments builds its usage line from here and throws only for a name it
// finds, so a command left out of the table would pass any argument count. With a fixed size of
// 19, fewer initializers leave empty entries and more do not compile.
constexpr std::array<AdminCommand, 19> Commands = {{
    {"sessions", "", "список торговых сессий: номер, название, этап, остановка, время начала"},
    {"stage", "СЕССИЯ ЭТАП|auto", "закрепить этап сессии; auto возвращает этапы расписанию"},
    {"stop", "СЕССИЯ [finished]", "остановить торги (finished: завершить сессию)"},
    {"resume", "СЕССИЯ", "возобновить торги; оставшиеся этапы сдвигаются на время простоя"},
    {"start-time", "СЕССИЯ ГГГГ-ММ-ДДTЧЧ:ММ[:СС]|+МИН|-МИН",
     "перенести начало сессии (и всё расписание) на время или на минуты от текущего"},
    {"admission", "СЕССИЯ ЗНАЧЕНИЕ", "установить допуск к сессии (ADMISSION)"},
    {"demands", "СЕССИЯ ЧИСЛО",
     "подать в сессию ещё ЧИСЛО заявок на продажу из новых лотов продавцов (для замеров; залоги не меняются)"},
    {"expire-key", "КЛЮЧ", "сделать ключ сеанса недействительным"},
    {"notice", "ТЕКСТ...", "опубликовать объявление на доске объявлений"},
    {"message", "СЕССИЯ all|ЛОГИН ТЕКСТ...", "отправить сообщение от маклера всем трейдерам сессии или одному"},
    {"version", "X.Y.Z.W [ССЫЛКА]", "объявить текущую версию программы (и ссылку на загрузку)"},
    {"directory-entry", "НАЗВАНИЕ ПУТЬ...",
     "добавить подключение в справочник серверов: пути торговли, обновления, входа, объявлений "
     "({BASE} - адрес биржи)"},
    {"weight-limit", "СЕССИЯ ТОННЫ", "наибольшее количество одной покупки в тоннах (LIMIT_WEIGHT_GOOD)"},
    {"blocks", "СЕССИЯ", "список блоков: номер, сторона, фирма, склад, встречный к, вид, статус, остаток экспозиции"},
    {"buy-block", "СЕССИЯ ЛОГИН СКЛАД [ПОКУПОК]", "блок на покупку покупателя из предложений склада (на редактировании)"},
    {"sale-block", "БЛОК ЛОГИН ВИД", "встречный блок на продажу продавца к блоку на покупку; вид 1, 2 или 3"},
    {"submit-block", "БЛОК [МИНУТ]", "подать блок: конец редактирования, начало экспозиции (по умолчанию 15 минут)"},
    {"age-block", "БЛОК МИНУТ", "сдвинуть время редактирования и экспозиции блока на минуты назад"},
    {"close-block", "БЛОК", "закрыть блок (статус 9)"},
}};

// The whole text must be a number: "12a" stops from_chars at 'a' and gives nullopt. A leading '-'
// is accepted, but '+' and spaces are not, and a value out of int range also gives nullopt.
std::optional<int> ParseInt(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// An index past the last word throws the "not given" message and an unparsable word throws the
// "must be an integer" one; what names the argument in both.
int IntArgument(const std::vector<std::string>& command, std::size_t index, std::string_view what)
{
    if (index >= command.size())
        throw UsageError("Команда " + command[0] + ": не указан " + std::string(what));
    const auto value = ParseInt(command[index]);
    if (!value)
        throw UsageError("Команда " + command[0] + ": " + std::string(what) + " должен быть целым числом: "
                         + command[index]);
    return *value;
}

// "2026-12-12T10:30", "2026-12-12 10:30:15" (the exchange's local time) or minutes from now.
std::optional<ExchangeTime> ParseTime(std::string_view text, ExchangeTime now)
{
    using namespace std::chrono;
    // For "+15" the sign is dropped before parsing, and for "-15" it is kept, so from_chars reads
    // -15 and the result is 15 minutes before now.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        const auto minutesFromNow = ParseInt(text.substr(text[0] == '+' ? 1 : 0));
        if (!minutesFromNow)
            return std::nullopt;
        return now + minutes(*minutesFromNow);
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    int consumed = 0;
    // sscanf needs a null-terminated string, which a string_view does not promise.
    const std::string owned(text);
    // The count excludes the %n conversions, so it is 6 without seconds and 7 with them. For
    // "2026-12-12T10:30" consumed is 16, the whole length. For "2026-12-12T10:30:" the seconds
    // fail, consumed stays 16 against a length of 17, and the text is refused.
    const int fields = std::sscanf(owned.c_str(), "%4d-%2d-%2d%c%2d:%2d%n:%2d%n", &y, &mo, &d, &sep, &h, &mi,
                                   &consumed, &s, &consumed);
    // %c accepts any character, so the separator is checked here, and the length check refuses
    // trailing text.
    if (fields < 6 || (sep != 'T' && sep != ' ') || consumed != static_cast<int>(owned.size()))
        return std::nullopt;
    // ok() refuses dates such as February 30.
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // %2d accepts a sign, so "-1" can reach the fields; the lower bounds catch it.
    if (!date.ok() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    // The date and clock are added to local days as they are, with no time-zone conversion.
    return local_days(date) + hours(h) + minutes(mi) + seconds(s);
}

// Writes the form ParseTime reads, always with seconds, so a start time printed by sessions can be
// given back to start-time.
std::string FormatTime(ExchangeTime time)
{
    using namespace std::chrono;
    // floor rather than a cast keeps times before the epoch on their own day, so the time of day
    // stays within 0 to 23:59:59.
    const auto dayStart = floor<days>(time);
    const year_month_day date(dayStart);
    const hh_mm_ss clock(floor<seconds>(time - dayStart));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// Words are rejoined with single spaces, so the original spacing between them is lost; if first is
// at or past the end, the result is empty.
std::string JoinFrom(const std::vector<std::string>& words, std::size_t first)
{
    std::string joined;
    for (std::size_t i = first; i < words.size(); ++i)
        joined += (i == first ? "" : " ") + words[i];
    return joined;
}

// The caller guarantees word 0 exists. given counts only the arguments after the name, so "stop 3
// finished" gives 2.
void RequireArguments(const std::vector<std::string>& command, std::size_t least, std::size_t most)
{
    const std::size_t given = command.size() - 1;
    if (given < least || given > most) {
        for (const auto& known : Commands)
            if (known.name == command[0])
                throw UsageError("Использование: admin --db ФАЙЛ " + std::string(known.name) + " "
                                 + std::string(known.arguments));
    }
}

// The commands on blocks; false for any other command.
bool RunBlockCommand(Engine& engine, const std::vector<std::string>& command, std::ostream& out)
{
    // The weight limit goes on as text and is not parsed here.
    const std::string& name = command[0];
    if (name == "weight-limit") {
        RequireArguments(command, 2, 2);
        const int session = IntArgument(command, 1, "номер сессии");
        engine.SetWeightLimit(session, command[2]);
        out << "Сессия " << session << ": наибольшая покупка " << command[2] << " т\n";
    } else if (name == "blocks") {
        RequireArguments(command, 1, 1);
        // The "answers" column means something only for a sale block, so a buy block shows "-".
        for (const BlockInfo& block : engine.Blocks(IntArgument(command, 1, "номер сессии")))
            out << block.Id << '\t' << (block.Buy ? "покупка" : "продажа") << '\t' << block.Firm << "\tсклад "
                << block.WarehouseNum << "\tвстречный к " << (block.Buy ? "-" : std::to_string(block.Answers))
                << "\tвид " << block.IdType
                << "\tстатус " << block.Status << "\tэкспозиция " << block.ExposureLeft << '\n';
    } else if (name == "buy-block") {
        RequireArguments(command, 3, 4);
        // Five words means the optional fourth argument was given; without it, 3 purchases are
        // used.
        const int lines = command.size() == 5 ? IntArgument(command, 4, "число покупок") : 3;
        const int id = engine.AddDemoBuyBlock(IntArgument(command, 1, "номер сессии"), command[2], command[3], lines);
        out << "Блок на покупку " << id << " оформлен\n";
    } else if (name == "sale-block") {
        RequireArguments(command, 3, 3);
        const int id = engine.AddSaleBlock(IntArgument(command, 1, "номер блока"), command[2],
                                           IntArgument(command, 3, "вид блока"));
        out << "Блок на продажу " << id << " оформлен\n";
    } else if (name == "submit-block") {
        RequireArguments(command, 1, 2);
        const int block = IntArgument(command, 1, "номер блока");
        // If the term is omitted, 0 minutes is passed.
        const int minutes = command.size() == 3 ? IntArgument(command, 2, "срок экспозиции") : 0;
        engine.SubmitBlock(block, std::chrono::minutes(minutes));
        out << "Блок " << block << " подан\n";
    } else if (name == "age-block") {
        RequireArguments(command, 2, 2);
        const int block = IntArgument(command, 1, "номер блока");
        engine.AgeBlock(block, std::chrono::minutes(IntArgument(command, 2, "число минут")));
        out << "Блок " << block << ": время сдвинуто\n";
    } else if (name == "close-block") {
        RequireArguments(command, 1, 1);
        const int block = IntArgument(command, 1, "номер блока");
        engine.CloseBlock(block);
        out << "Блок " << block << " закрыт\n";
    } else {
        // Returning false lets RunAdminCommand report the name as unknown.
        return false;
    }
    return true;
}

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const AdminCommand> AdminCommands()
{
    return Commands;
}

void RunAdminCommand(Engine& engine, const std::vector<std::string>& command, std::ostream& out)
{
    if (command.empty())
        throw UsageError("Не указана команда администрирования (список: --help)");
    const std::string& name = command[0];
    // With the largest size_t as the upper bound, given > most never holds, so any number of words
    // is accepted.
    constexpr std::size_t Unlimited = static_cast<std::size_t>(-1);

    if (name == "sessions") {
        RequireArguments(command, 0, 0);
        for (const auto& session : engine.Sessions())
            out << session.Id << '\t' << session.Name << "\tэтап " << session.Stage
                << (session.StageOverridden ? " (закреплён)" : "") << "\tостановка " << session.Stop
                << "\tсостояние " << session.IdState << "\tдопуск " << session.Admission << "\tначало "
                << FormatTime(session.StartTime) << '\n';
    } else if (name == "stage") {
        RequireArguments(command, 2, 2);
        const int session = IntArgument(command, 1, "номер сессии");
        // "auto" is checked before any integer parse, and it passes nullopt to give the stages
        // back to the schedule.
        if (command[2] == "auto") {
            engine.SetStage(session, std::nullopt);
            out << "Сессия " << session << ": этапы по расписанию\n";
        } else {
            const int stage = IntArgument(command, 2, "этап");
            engine.SetStage(session, stage);
            out << "Сессия " << session << ": этап " << stage << '\n';
        }
    } else if (name == "stop") {
        RequireArguments(command, 1, 2);
        const int session = IntArgument(command, 1, "номер сессии");
        // Any second argument selects finished mode, and it must then be exactly the word
        // finished.
        const bool finished = command.size() == 3;
        if (finished && command[2] != "finished")
            throw UsageError("Команда stop: второй аргумент может быть только finished");
        engine.StopSession(session, finished);
        out << "Сессия " << session << (finished ? ": завершена\n" : ": торги остановлены\n");
    } else if (name == "resume") {
        RequireArguments(command, 1, 1);
        const int session = IntArgument(command, 1, "номер сессии");
        engine.ResumeSession(session);
        out << "Сессия " << session << ": торги возобновлены\n";
    } else if (name == "start-time") {
        RequireArguments(command, 2, 2);
        const int session = IntArgument(command, 1, "номер сессии");
        // Relative times count from the engine's clock.
        const auto start = ParseTime(command[2], engine.Now());
        if (!start)
            throw UsageError("Команда start-time: время не распознано: " + command[2]
                             + " (ожидается ГГГГ-ММ-ДДTЧЧ:ММ[:СС], +МИН или -МИН)");
        engine.SetStartTime(session, *start);
        // Echoes the parsed time in normal form, so "+15" shows the actual moment.
        out << "Сессия " << session << ": начало " << FormatTime(*start) << '\n';
    } else if (name == "admission") {
        RequireArguments(command, 2, 2);
        const int session = IntArgument(command, 1, "номер сессии");
        const int admission = IntArgument(command, 2, "допуск");
        engine.SetAdmission(session, admission);
        out << "Сессия " << session << ": допуск " << admission << '\n';
    } else if (name == "demands") {
        RequireArguments(command, 2, 2);
        const int session = IntArgument(command, 1, "номер сессии");
        const int count = IntArgument(command, 2, "число заявок");
        // The printed count is what AddDemands returns.
        out << "Сессия " << session << ": подано заявок " << engine.AddDemands(session, count) << '\n';
    } else if (name == "expire-key") {
        RequireArguments(command, 1, 1);
        // An unknown key is an AdminError, not a usage error, since the command itself was well
        // formed.
        if (!engine.ExpireSessionKey(command[1]))
            throw AdminError("Ключ сеанса не найден: " + command[1]);
        out << "Ключ сеанса больше не действует\n";
    } else if (name == "notice") {
        RequireArguments(command, 1, Unlimited);
        engine.PostNotice(JoinFrom(command, 1));
        out << "Объявление опубликовано\n";
    } else if (name == "message") {
        RequireArguments(command, 3, Unlimited);
        const int session = IntArgument(command, 1, "номер сессии");
        // "all" is passed on as an empty recipient, which the table describes as every trader of
        // the session.
        const std::string_view recipient = command[2] == "all" ? std::string_view() : std::string_view(command[2]);
        const int id = engine.PostBrokerMessage(session, recipient, JoinFrom(command, 3));
        out << "Сообщение " << id << " отправлено\n";
    } else if (name == "version") {
        RequireArguments(command, 1, 2);
        if (!IsFileVersion(command[1]))
            throw UsageError("Версия должна состоять из четырёх чисел через точку: " + command[1]);
        // Without a link, the current download address is kept, so only the version changes.
        const std::string downloadUrl = command.size() == 3 ? command[2] : engine.GetCurrentVersion().DownloadUrl;
        engine.SetCurrentVersion(command[1], downloadUrl);
        out << "Текущая версия " << command[1] << '\n';
    } else if (name == "directory-entry") {
        RequireArguments(command, 2, Unlimited);
        // Tabs and line breaks separate paths and connections in the directory's answer.
        for (std::size_t i = 1; i < command.size(); ++i)
            if (command[i].find_first_of("\t\r\n") != std::string::npos)
                throw UsageError("Команда directory-entry: название и пути не могут содержать табуляцию "
                                 "и переводы строк");
        // The first argument is the name and the rest are paths; the minimum of two arguments
        // ensures at least one path.
        engine.AddDirectoryEntry({command[1], {command.begin() + 2, command.end()}});
        out << "Подключение добавлено: " << command[1] << '\n';
    } else if (!RunBlockCommand(engine, command, out)) {
        throw UsageError("Неизвестная команда администрирования: " + name + " (список: --help)");
    }
}

}  // namespace ardvion::sandbox
