/*
 * Gets a signature from the identity-card signing service and turns the service's result codes
 * into Russian texts. SignStringIdCard posts the data as JSON through a fresh HttpTransport and
 * lets a 400 through so that it is read as an answer. It then hands the body to
 * SignatureOfIdCardAnswer, which parses it and reads the code with ResultCode. It either returns
 * the sig member or throws with IdCardErrorText's text for the code. The code table is constant
 * and no call keeps state.
 */
#include "signature/id_card_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace ardvion::signature {

namespace {

constexpr const char* NoSignatureText = "Не удалось получить выработанную подпись";
constexpr const char* UnknownErrorText = "Неизвестная ошибка, код ";

// One entry of the code table: the codes First through Last, both inclusive, share Text.
struct CodeRange {
    int First;
    int Last;
    const char* Text;
};

// These texts serve several codes, so a range entry and a single-code entry can point at the same
// string.
constexpr const char* CrlText = "Не удалось загрузить CRL";
constexpr const char* CardReadText = "Не удалось прочитать данные с идентификационной карты (КТА)";
constexpr const char* RoleText = "Не удалось найти роль в СОК";
constexpr const char* ChainDefaultsText =
    "Не удалось установить значение по умолчанию для соответствующих значений, используемых при проверке цепочки СОК";

// The card service's result codes; every code of 1, 100, 201-219, 801-809,
// 900-963, 25538 and -1 has a text.
constexpr std::array<CodeRange, 84> CodeTexts = {{
    {-1, -1, "Неверный PIN 2"},
    {1, 1, "Нет карты"},
    {100, 100, "Не удалось инициализировать TLS-соединение"},
    {201, 201, "Ошибка получения структуры EVP_MD"},
    {202, 202, "Не удалось создать контекст хэширования"},
    {203, 203, "Не удалось инициализировать контекст хэширования"},
    {204, 204, "Не удалось хэшировать данные"},
    {205, 205, "Не удалось получить значение хэша"},
    {206, 206, "Не удалось прочитать СОК"},
    {207, 207, "Не удалось собрать сведения о СОК"},
    {208, 208, "Не удалось создать хранилище СОК"},
    {209, 209, "Не удалось добавить СОК в хранилище"},
    {210, 210, "Не удалось создать контекст проверки цепочки СОК"},
    {211, 211, "Не удалось инициализировать контекст проверки цепочки СОК"},
    {212, 213, ChainDefaultsText},
    {214, 214, "Цепочка СОК не прошла проверку"},
    {215, 215, "Срок действия СОК истек или еще не наступил"},
    {216, 216, "СОК отозван"},
    {217, 217, "Не удалось прочитать корневой СОК"},
    {218, 218, "Не удалось прочитать СОК удостоверяющего центра"},
    {219, 219, "Не удалось освободить контекст проверки цепочки СОК"},
    {801, 801, "Не получена команда на инициализацию"},
    {802, 802, "Пароль заблокирован навсегда"},
    {803, 803, "Не введен пароль"},
    {804, 804, "Отменен ввод пароля"},
    {805, 805, "Пароль заблокирован"},
    {806, 806, "Отменен выбор СОК"},
    {807, 807, "Ошибка получения длины закодированной структуры szOID_RSA_signingTime"},
    {808, 808, "Ошибка кодирования структуры szOID_RSA_signingTime"},
    {809, 809, "Не удалось добавить время подписи в подписанные атрибуты"},
    {900, 900, "Внутренняя ошибка службы подписи"},
    {901, 901, "Неверный формат запроса"},
    {902, 902, "Нет данных для подписи"},
    {903, 903, "ЭЦП вычислена позже, чем 300\u00A0с"},
    {904, 904, "Не удалось декодировать данные для подписи"},
    {905, 905, "Слишком большой объем данных для подписи"},
    {906, 906, "Не удалось установить соединение со считывателем"},
    {907, 907, "Считыватель занят другим приложением"},
    {908, 909, CardReadText},
    {910, 910, "Не удалось инициализировать протокол Bauth"},
    {911, 911, "Не удалось выполнить протокол Bauth"},
    {912, 912, "Не удалось проверить подлинность идентификационной карты (КТА)"},
    {913, 913, "Не удалось установить защищенный канал с идентификационной картой (КТА)"},
    {914, 914, "Не удалось выбрать приложение на идентификационной карте (КТА)"},
    {915, 915, "Не удалось прочитать СОК с идентификационной карты (КТА)"},
    {916, 916, "Не удалось прочитать атрибутный сертификат с идентификационной карты (КТА)"},
    {917, 917, CardReadText},
    {918, 918, "Отменено подтверждение списка запрашиваемых разрешений"},
    {919, 926, CrlText},
    {927, 927, "Не удалось проверить СОК по списку отзыва"},
    {928, 928, "Список отзыва устарел"},
    {929, 929, "Не удалось проверить подпись списка отзыва"},
    {930, 930, "Пароль не введен"},
    {931, 931, "Некорректный пароль"},
    {932, 932, "Не удалось загрузить ключи с usb-токена"},
    {933, 933, "Usb-токен не подключен"},
    {934, 934, "Не удалось выработать ЭЦП"},
    {935, 935, "Не удалось проверить выработанную ЭЦП"},
    {936, 936, "Не удалось сформировать подписанное сообщение"},
    {937, 937, "Не удалось закодировать подписанное сообщение"},
    {938, 938, "Не удалось добавить СОК в подписанное сообщение"},
    {939, 939, "Не удалось добавить атрибуты в подписанное сообщение"},
    {940, 943, RoleText},
    {944, 944, "Роль в СОК не допускает выработку ЭЦП"},
    {945, 945, "Не удалось прочитать сведения о владельце идентификационной карты (КТА)"},
    {946, 946, "Срок действия идентификационной карты (КТА) истек"},
    {947, 947, "Идентификационная карта (КТА) заблокирована"},
    {948, 948, "Не удалось получить список разрешений"},
    {949, 949, "Запрошенное разрешение не предоставлено"},
    {950, 950, "Не удалось инициализировать универсальный считыватель КТА СУ-1"},
    {951, 951, "Не удалось получить список подключенных универсальных считывателей КТА СУ-1"},
    {952, 952, "Не удалось найти подключенный универсальный считыватель КТА СУ-1"},
    {953, 953, "Идентификационная карта (КТА) не подключена"},
    {954, 954, "Идентификационная карта (КТА) извлечена во время работы"},
    {955, 955, "Не удалось подключиться к идентификационной карте (КТА)"},
    {956, 956, "Истекло время ожидания ответа идентификационной карты (КТА)"},
    {957, 957, "Идентификационная карта (КТА) не поддерживается"},
    {958, 958, "Не удалось создать контекст ЭЦП"},
    {959, 959, "Не удалось инициализировать контекст ЭЦП"},
    {960, 960, "Не удалось получить личный ключ"},
    {961, 961, "Не удалось получить открытый ключ"},
    {962, 962, "Не удалось освободить контекст ЭЦП"},
    {963, 963, "Не удалось хэшировать байт данных в контекст ЭЦП"},
    {25538, 25538, "Неверный PIN 1"},
}};

// The "error" member as a number: a number, or a text that holds one; a
// missing or empty member is -99.
int ResultCode(const nlohmann::json& answer)
{
    // A missing member and an explicit null both give -99. The table has no text for -99, so it is
    // reported as an unknown code.
    const auto found = answer.find("error");
    if (found == answer.end() || found->is_null())
        return -99;
    if (found->is_number_integer())
        return found->get<int>();
    // A string is parsed as it stands, and any other JSON type is parsed from its dump. So 1.5
    // becomes "1.5", whose '.' stops from_chars, and true becomes "true", and both throw the
    // not-an-integer text. "36864" parses to 36864, while " 36864" throws, because from_chars
    // skips no whitespace.
    std::string text = found->is_string() ? found->get<std::string>() : found->dump();
    if (text.empty())
        return -99;
    int code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("«" + text + "» не является целым числом");
    return code;
}

}  // namespace

std::string IdCardErrorText(int code)
{
    // A linear search in table order in which the first range holding the code wins. 920 falls in
    // 919–926 and gives the CRL text, while 5 matches nothing and gives "Неизвестная ошибка, код
    // 5".
    for (const auto& range : CodeTexts)
        if (range.Text != nullptr && code >= range.First && code <= range.Last)
            return range.Text;
    return UnknownErrorText + std::to_string(code);
}

TIDCardOperation::TIDCardOperation(std::string idCardReaderUrl, service::TransportSettings settings)
    : m_url(std::move(idCardReaderUrl)), m_settings(std::move(settings))
{
}

std::string TIDCardOperation::SignStringIdCard(std::string_view data)
{
    const nlohmann::json request = {{"data", std::string(data)}};
    // Each call builds its own transport from the stored settings; the operation keeps only the
    // URL and the settings.
    service::HttpTransport transport(m_settings);
    const service::HttpResponse response = transport.PostJson(m_url, request.dump());
    // The service explains a refusal in the body of a 400.
    response.ThrowOnErrorStatus({400});

    return SignatureOfIdCardAnswer(response.body);
}

std::string SignatureOfIdCardAnswer(std::string_view body)
{
    // With exceptions turned off, bad JSON is marked discarded instead of throwing. Bad JSON and
    // any non-object, such as an array, both give the no-signature text.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        throw std::runtime_error(NoSignatureText);
    // The code is checked before sig is looked at, so a failing answer reports its code even when
    // it carries a sig. A non-integer error member throws from ResultCode instead.
    const int code = ResultCode(answer);
    if (code != IdCardSuccessCode)
        throw std::runtime_error(IdCardErrorText(code));
    const auto signature = answer.find("sig");
    if (signature == answer.end() || signature->is_null())
        throw std::runtime_error(NoSignatureText);
    // A string sig is returned as its text, and any other JSON value as its serialized form, so
    // the number 5 becomes "5".
    return signature->is_string() ? signature->get<std::string>() : signature->dump();
}

}  // namespace ardvion::signature
