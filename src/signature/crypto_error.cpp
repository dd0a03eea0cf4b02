/*
 * Maps numeric crypto and smart-card error codes to a symbolic name and a Russian description, and
 * builds ECryptoError from them. DescribeCryptoError binary-searches the constant KnownCodes table
 * by code. A code not in the table gets a generated text that shows the code as a signed number
 * and, for small codes, adds the C library's error text. The ECryptoError constructor puts the
 * description in what() and the name in its own message field. The table is built at compile time
 * and never written, so lookups share no mutable state.
 */
#include "signature/crypto_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace ardvion::signature {

namespace {

// One row of the table: the code, the symbolic name returned as the result's Name, and the Russian
// text returned as its Description.
struct KnownCode {
    // Compared as unsigned 32-bit values, so rows are ordered by that value, e.g. 0x80092002 comes
    // right after 0x80092001 and before 0x80092003.
    std::uint32_t Code;
    // These views refer to string literals, which live for the whole program, so the table can be
    // constexpr; the texts are copied into std::string only when a result is returned.
    std::string_view Name;
    // This text becomes ECryptoError::what() for a known code.
    std::string_view Description;
};

// Sorted by code.
constexpr std::array<KnownCode, 143> KnownCodes = {{
    {0x80090001, "NTE_BAD_UID", "Неверный идентификатор."},
    {0x80090002, "NTE_BAD_HASH", "Неверное значение хэша."},
    {0x80090003, "NTE_BAD_KEY", "Неверный ключ."},
    {0x80090004, "NTE_BAD_LEN", "Неверная длинна."},
    {0x80090005, "NTE_BAD_DATA", "Неверные данные."},
    {0x80090006, "NTE_BAD_SIGNATURE", "Подпись не верна."},
    {0x80090007, "NTE_BAD_VER", "Неверная версия провайдера."},
    {0x80090008, "NTE_BAD_ALGID", "Указан неверный алгоритм."},
    {0x80090009, "NTE_BAD_FLAGS", "Указаны неверные флаги."},
    {0x8009000A, "NTE_BAD_TYPE", "Указан неверный тип."},
    {0x8009000B, "NTE_BAD_KEY_STATE", "Ключ недействителен в текущем состоянии."},
    {0x8009000C, "NTE_BAD_HASH_STATE", "Хэш недействителен в текущем состоянии."},
    {0x8009000D, "NTE_NO_KEY", "Ключ не существует."},
    {0x8009000E, "NTE_NO_MEMORY", "Недостаточно памяти для выполнения операции."},
    {0x8009000F, "NTE_EXISTS", "Объект уже существует."},
    {0x80090010, "NTE_PERM", "Доступ запрещен."},
    {0x80090011, "NTE_NOT_FOUND", "Объект не найден."},
    {0x80090012, "NTE_DOUBLE_ENCRYPT", "Данные уже зашифрованы."},
    {0x80090013, "NTE_BAD_PROVIDER", "Указан неверный провайдер."},
    {0x80090014, "NTE_BAD_PROV_TYPE", "Указан неверный тип провайдера."},
    {0x80090015, "NTE_BAD_PUBLIC_KEY", "Открытый ключ провайдера неверен."},
    {0x80090016, "NTE_BAD_KEYSET", "Ключевой набор не существует"},
    {0x80090017, "NTE_PROV_TYPE_NOT_DEF", "Тип провайдера не определен."},
    {0x80090018, "NTE_PROV_TYPE_ENTRY_BAD", "Зарегистрированный тип провайдера неверен."},
    {0x80090019, "NTE_KEYSET_NOT_DEF", "ключевой набор не определен."},
    {0x8009001A, "NTE_KEYSET_ENTRY_BAD", "Зарегистрированный ключевой набор неверен."},
    {0x8009001B, "NTE_PROV_TYPE_NO_MATCH", "Тип провайдера не соответствует зарегистрированному."},
    {0x8009001C, "NTE_SIGNATURE_FILE_BAD", "Файл подписи провайдера поврежден."},
    {0x8009001D, "NTE_PROVIDER_DLL_FAIL", "Не удалось загрузить библиотеку провайдера."},
    {0x8009001E, "NTE_PROV_DLL_NOT_FOUND", "Библиотека провайдера не найдена."},
    {0x8009001F, "NTE_BAD_KEYSET_PARAM", "Неверный параметр ключевого набора."},
    {0x80090020, "NTE_FAIL", "Возникла внутренняя ошибка."},
    {0x80090021, "NTE_SYS_ERR", "Возникла системная ошибка."},
    {0x80091001, "CRYPT_E_MSG_ERROR", "Ошибка при выполнении криптографической операции над сообщением."},
    {0x80091002, "CRYPT_E_UNKNOWN_ALGO", "Неизвестный криптографический алгоритм."},
    {0x80091003, "CRYPT_E_OID_FORMAT", "Неверный формат идентификатора объекта."},
    {0x80091004, "CRYPT_E_INVALID_MSG_TYPE", "Неверный тип сообщения."},
    {0x80091005, "CRYPT_E_UNEXPECTED_ENCODING", "Неожиданная кодировка сообщения."},
    {0x80091006, "CRYPT_E_AUTH_ATTR_MISSING", "Сообщение не содержит ожидаемого подписанного атрибута."},
    {0x80091007, "CRYPT_E_HASH_VALUE", "Значение хэша неверно."},
    {0x80091008, "CRYPT_E_INVALID_INDEX", "Неверный индекс."},
    {0x80091009, "CRYPT_E_ALREADY_DECRYPTED", "Содержимое сообщения уже расшифровано."},
    {0x8009100A, "CRYPT_E_NOT_DECRYPTED", "Содержимое сообщения еще не расшифровано."},
    {0x8009100B, "CRYPT_E_RECIPIENT_NOT_FOUND", "Зашифрованное сообщение не содержит указанного получателя."},
    {0x8009100C, "CRYPT_E_CONTROL_TYPE", "Неверный тип управления."},
    {0x8009100D, "CRYPT_E_ISSUER_SERIALNUMBER", "Неверный издатель и (или) серийный номер."},
    {0x8009100E, "CRYPT_E_SIGNER_NOT_FOUND", "Подписавший не найден."},
    {0x8009100F, "CRYPT_E_ATTRIBUTES_MISSING", "Сообщение не содержит запрошенных атрибутов."},
    {0x80091010, "CRYPT_E_STREAM_MSG_NOT_READY", "Потоковое сообщение еще не готово вернуть данные."},
    {0x80091011, "CRYPT_E_STREAM_INSUFFICIENT_DATA", "Потоковому сообщению недостаточно данных."},
    {0x80092001, "CRYPT_E_BAD_LEN", "Длина, указанная для выходных данных, недостаточна."},
    {0x80092002, "CRYPT_E_BAD_ENCODE", "Ошибка при кодировании или декодировании."},
    {0x80092003, "CRYPT_E_FILE_ERROR", "Ошибка при чтении или записи файла."},
    {0x80092004, "CRYPT_E_NOT_FOUND", "Объект или свойство не найдено."},
    {0x80092005, "CRYPT_E_EXISTS", "Объект или свойство уже существует."},
    {0x80092006, "CRYPT_E_NO_PROVIDER", "Провайдер не указан для хранилища или объекта."},
    {0x80092007, "CRYPT_E_SELF_SIGNED", "Указанный сертификат является самоподписанным."},
    {0x80092008, "CRYPT_E_DELETED_PREV", "Предыдущий сертификат или список отзыва удален."},
    {0x80092009, "CRYPT_E_NO_MATCH", "Совпадений не найдено."},
    {0x8009200A, "CRYPT_E_UNEXPECTED_MSG_TYPE", "Неожиданный тип криптографического сообщения."},
    {0x8009200B, "CRYPT_E_NO_KEY_PROPERTY", "Сертификат не содержит сведений о закрытом ключе."},
    {0x8009200C, "CRYPT_E_NO_DECRYPT_CERT", "Не найден сертификат для расшифровки."},
    {0x8009200D, "CRYPT_E_BAD_MSG", "Сообщение не является криптографическим или имеет неверный формат."},
    {0x8009200E, "CRYPT_E_NO_SIGNER", "Подписавший сообщение не найден."},
    {0x8009200F, "CRYPT_E_PENDING_CLOSE", "Остались незавершенные операции закрытия."},
    {0x80092010, "CRYPT_E_REVOKED", "Сертификат или подпись была отозвана"},
    {0x80092011, "CRYPT_E_NO_REVOCATION_DLL", "Не найдена библиотека проверки отзыва."},
    {0x80092012, "CRYPT_E_NO_REVOCATION_CHECK", "Не удалось проверить отзыв сертификата."},
    {0x80092013, "CRYPT_E_REVOCATION_OFFLINE", "Сервер отзыва недоступен, проверка отзыва не выполнена."},
    {0x80092014, "CRYPT_E_NOT_IN_REVOCATION_DATABASE", "Сертификат отсутствует в базе данных сервера отзыва."},
    {0x80092020, "CRYPT_E_INVALID_NUMERIC_STRING", "Строка содержит символ, недопустимый в числовой строке."},
    {0x80092021, "CRYPT_E_INVALID_PRINTABLE_STRING", "Строка содержит символ, недопустимый в печатной строке."},
    {0x80092022, "CRYPT_E_INVALID_IA5_STRING", "Строка содержит символ, недопустимый в 7-битной строке."},
    {0x80092023, "CRYPT_E_INVALID_X500_STRING", "Строка содержит неверное имя X.500."},
    {0x80092024, "CRYPT_E_NOT_CHAR_STRING", "Значение не является символьной строкой."},
    {0x80092025, "CRYPT_E_FILERESIZED", "Размер файла изменен."},
    {0x80092026, "CRYPT_E_SECURITY_SETTINGS", "Операция запрещена настройками безопасности."},
    {0x80092027, "CRYPT_E_NO_VERIFY_USAGE_DLL", "Не найдена библиотека проверки назначения."},
    {0x80092028, "CRYPT_E_NO_VERIFY_USAGE_CHECK", "Не удалось проверить назначение сертификата."},
    {0x80092029, "CRYPT_E_VERIFY_USAGE_OFFLINE", "Сервер проверки назначения недоступен."},
    {0x8009202A, "CRYPT_E_NOT_IN_CTL", "Субъект отсутствует в списке доверия."},
    {0x8009202B, "CRYPT_E_NO_TRUSTED_SIGNER", "Не найден доверенный подписавший."},
    {0x80093000, "CRYPT_E_OSS_ERROR", "Ошибка кодирования ASN.1."},
    {0x80100001, "SCARD_F_INTERNAL_ERROR", "Внутренняя ошибка подсистемы смарт-карт."},
    {0x80100002, "SCARD_E_CANCELLED", "Действие отменено запросом на завершение."},
    {0x80100003, "SCARD_E_INVALID_HANDLE", "Неверный дескриптор."},
    {0x80100004, "SCARD_E_INVALID_PARAMETER", "Неверный параметр."},
    {0x80100005, "SCARD_E_INVALID_TARGET", "Неверные сведения о запуске."},
    {0x80100006, "SCARD_E_NO_MEMORY", "Недостаточно памяти для выполнения команды."},
    {0x80100007, "SCARD_F_WAITED_TOO_LONG", "Истекло время ожидания внутренней операции."},
    {0x80100008, "SCARD_E_INSUFFICIENT_BUFFER", "Буфер для возвращаемых данных слишком мал."},
    {0x80100009, "SCARD_E_UNKNOWN_READER", "Указанный считыватель не распознан."},
    {0x8010000A, "SCARD_E_TIMEOUT", "Истекло время ожидания."},
    {0x8010000B, "SCARD_E_SHARING_VIOLATION", "Смарт-карта используется другим приложением."},
    {0x8010000C, "SCARD_E_NO_SMARTCARD", "Для выполнения операции требуется наличие в считывателе смарт-карты"},
    {0x8010000D, "SCARD_E_UNKNOWN_CARD", "Указанная смарт-карта не распознана."},
    {0x8010000E, "SCARD_E_CANT_DISPOSE", "Не удалось выполнить требуемое действие со смарт-картой."},
    {0x8010000F, "SCARD_E_PROTO_MISMATCH", "Требуемые протоколы несовместимы с протоколом смарт-карты."},
    {0x80100010, "SCARD_E_NOT_READY", "Считыватель или смарт-карта не готовы принять команды."},
    {0x80100011, "SCARD_E_INVALID_VALUE", "Неверное значение параметра."},
    {0x80100012, "SCARD_E_SYSTEM_CANCELLED", "Действие отменено системой."},
    {0x80100013, "SCARD_F_COMM_ERROR", "Внутренняя ошибка связи."},
    {0x80100014, "SCARD_F_UNKNOWN_ERROR", "Внутренняя ошибка неизвестного происхождения."},
    {0x80100015, "SCARD_E_INVALID_ATR", "Неверная строка ATR."},
    {0x80100016, "SCARD_E_NOT_TRANSACTED", "Попытка завершить несуществующую транзакцию."},
    {0x80100017, "SCARD_E_READER_UNAVAILABLE", "Указанный считыватель недоступен."},
    {0x80100018, "SCARD_P_SHUTDOWN", "Операция прервана для завершения работы приложения."},
    {0x80100019, "SCARD_E_PCI_TOO_SMALL", "Буфер запроса PCI слишком мал."},
    {0x8010001A, "SCARD_E_READER_UNSUPPORTED", "Драйвер считывателя не отвечает требованиям."},
    {0x8010001B, "SCARD_E_DUPLICATE_READER", "Драйвер считывателя не создал уникальное имя."},
    {0x8010001C, "SCARD_E_CARD_UNSUPPORTED", "Смарт-карта не отвечает требованиям."},
    {0x8010001D, "SCARD_E_NO_SERVICE", "Служба смарт-карт не запущена."},
    {0x8010001E, "SCARD_E_SERVICE_STOPPED", "Служба смарт-карт остановлена."},
    {0x8010001F, "SCARD_E_UNEXPECTED", "Произошла непредвиденная ошибка смарт-карты."},
    {0x80100020, "SCARD_E_ICC_INSTALLATION", "Не найден основной провайдер смарт-карты."},
    {0x80100021, "SCARD_E_ICC_CREATEORDER", "Требуемый порядок создания объектов не поддерживается."},
    {0x80100022, "SCARD_E_UNSUPPORTED_FEATURE", "Смарт-карта не поддерживает требуемую функцию."},
    {0x80100023, "SCARD_E_DIR_NOT_FOUND", "Указанный каталог на смарт-карте не существует."},
    {0x80100024, "SCARD_E_FILE_NOT_FOUND", "Указанный файл на смарт-карте не существует."},
    {0x80100025, "SCARD_E_NO_DIR", "Указанный путь не является каталогом."},
    {0x80100026, "SCARD_E_NO_FILE", "Указанный путь не является файлом."},
    {0x80100027, "SCARD_E_NO_ACCESS", "Доступ к файлу запрещен."},
    {0x80100028, "SCARD_E_WRITE_TOO_MANY", "На смарт-карте не осталось места для записи."},
    {0x80100029, "SCARD_E_BAD_SEEK", "Ошибка при установке указателя файла смарт-карты."},
    {0x8010002A, "SCARD_E_INVALID_CHV", "Указан неверный PIN-код."},
    {0x8010002B, "SCARD_E_UNKNOWN_RES_MNG", "Получен неизвестный код ошибки от подсистемы смарт-карт."},
    {0x8010002C, "SCARD_E_NO_SUCH_CERTIFICATE", "Запрошенный сертификат не существует."},
    {0x8010002D, "SCARD_E_CERTIFICATE_UNAVAILABLE", "Не удалось получить запрошенный сертификат."},
    {0x8010002E, "SCARD_E_NO_READERS_AVAILABLE", "Считыватель смарт-карт не найден."},
    {0x8010002F, "SCARD_E_COMM_DATA_LOST", "Ошибка связи со смарт-картой, повторите попытку."},
    {0x80100030, "SCARD_E_NO_KEY_CONTAINER", "Запрошенный ключевой контейнер на смарт-карте не существует."},
    {0x80100031, "SCARD_E_SERVER_TOO_BUSY", "Служба смарт-карт занята и не может выполнить операцию."},
    {0x80100065, "SCARD_W_UNSUPPORTED_CARD", "Считыватель не может связаться со смарт-картой из-за несовпадения конфигурации ATR."},
    {0x80100066, "SCARD_W_UNRESPONSIVE_CARD", "Смарт-карта не отвечает на сброс."},
    {0x80100067, "SCARD_W_UNPOWERED_CARD", "На смарт-карту не подано питание, дальнейшая связь невозможна."},
    {0x80100068, "SCARD_W_RESET_CARD", "Смарт-карта была сброшена, общие сведения о состоянии недействительны."},
    {0x80100069, "SCARD_W_REMOVED_CARD", "Смарт-карта извлечена, дальнейшая связь невозможна."},
    {0x8010006A, "SCARD_W_SECURITY_VIOLATION", "Доступ запрещен из-за нарушения безопасности."},
    {0x8010006B, "SCARD_W_WRONG_CHV", "Смарт-карта недоступна - указан неверный PIN-код."},
    {0x8010006C, "SCARD_W_CHV_BLOCKED", "Смарт-карта недоступна - использованы все попытки ввода PIN-кода."},
    {0x8010006D, "SCARD_W_EOF", "Достигнут конец файла смарт-карты."},
    {0x8010006E, "SCARD_W_CANCELLED_BY_USER", "Операция отменена пользователем."},
    {0x8010006F, "SCARD_W_CARD_NOT_AUTHENTICATED", "PIN-код смарт-карты не был предъявлен."},
}};

}  // namespace

// Known codes give the table's name and description; any other 32-bit code gets one generated text
// used for both fields.
CryptoErrorText DescribeCryptoError(std::uint32_t errorCode)
{
    // lower_bound needs ascending order by Code. It returns the first row whose code is not less
    // than errorCode, or end() past the last row. A row placed out of order can be skipped by the
    // search, and then its code gets the generic text. Example: 0x80092002 lands on its own row,
    // CRYPT_E_BAD_ENCODE.
    const auto found = std::lower_bound(KnownCodes.begin(), KnownCodes.end(), errorCode,
                                        [](const KnownCode& known, std::uint32_t code) { return known.Code < code; });
    // The equality check separates a hit from the next larger row. 0x80092015 lies between
    // 0x80092014 and 0x80092020, so lower_bound stops at 0x80092020; the codes differ and the
    // generic text is built.
    if (found != KnownCodes.end() && found->Code == errorCode)
        return {std::string(found->Name), std::string(found->Description)};
    // A code of the system: its own text, as the system words it.
    const std::string systemText = errorCode < 4096 ? std::strerror(static_cast<int>(errorCode)) : "";
    // The code is printed as a signed 32-bit number, so values with the top bit set come out
    // negative. 0x80092015 (2148081685 unsigned) gives "System Error.  Code: -2146885611."
    // followed by CR LF and an empty system part. A small code such as 5 prints as 5, followed by
    // its strerror text.
    const std::string text = "System Error.  Code: " + std::to_string(static_cast<std::int32_t>(errorCode)) +
                             ".\r\n" + systemText;
    // Name and Description hold the same text here, so for an unknown code ECryptoError's message
    // and what() match.
    return {text, text};
}

// what() receives the description, m_errorMessage the symbolic name and m_errorCode the raw code,
// with DescribeCryptoError run once for each text on the same input. Example: 0x80092002 gives
// what() "Ошибка при кодировании или декодировании." and message CRYPT_E_BAD_ENCODE; an unknown
// code puts its generated text in both.
ECryptoError::ECryptoError(std::uint32_t errorCode)
    : std::runtime_error(DescribeCryptoError(errorCode).Description),
      m_errorCode(errorCode),
      m_errorMessage(DescribeCryptoError(errorCode).Name)
{
}

}  // namespace ardvion::signature
