/*
 * Shared fixtures for the entry-window tests. SampleData builds a small reference dictionary:
 * goods captions, currencies with their decimal places, finance sources, choice lists for terms,
 * delivery conditions and places, clients and a branch. SampleSession gives key "KEY", section 1
 * and session 17, so expected requests can name these numbers. Readable turns a request into text
 * that an expectation can spell out. Record, RecordedFeedback and ScriptedService come from the
 * session test support, so entry tests can build answers and script the exchange through one
 * namespace.
 */
#pragma once

// Dictionaries of a small exchange, records of its goods lots and demands, and
// requests made readable, for the tests of the entry windows.

#include "../session/session_test_support.h"

#include "core/codec.h"
#include "core/reference_data.h"
#include "state/session_values.h"

#include <algorithm>
#include <string>

namespace ardvion::entry::test_support {

using service::TradingOperation;
using session::test_support::Record;
using session::test_support::RecordedFeedback;
using session::test_support::ScriptedService;

// The request with its field separators shown as "|".
inline std::string Readable(std::string text)
{
    // The text is taken by value and every field separator is replaced in place. The closing '#'
    // is left as it is, so "ID_SECTION=1<sep>ID_SESSION=17#" reads "ID_SECTION=1|ID_SESSION=17#".
    std::replace(text.begin(), text.end(), core::FieldSeparator, '|');
    return text;
}

inline core::ReferenceData SampleData()
{
    core::ReferenceData data;
    data.GoodsLabels = {"Наименование товара", "Стандарт", "Размер", "Марка стали"};
    // The third number is the currency's decimal places. The goods tests show BYN prices to two
    // places and BYR prices in whole units.
    data.Currencies = {{"933", "BYN", 2}, {"974", "BYR", 0}, {"840", "USD", 2}};
    data.FinanceSources = {{"1", "Собственные средства"}, {"2", "Кредитные средства"}};
    data.ConditionValues = {
        {"3", "5", "10", "15", "30"}, {"0", "10", "30", "50", "100"}, {"3", "5", "10"}, {"5", "10", "30"}};
    data.DeliveryConditions = {
        {2, 1, "1", "Самовывоз со склада продавца", 0, "", false},
        {2, 1, "2", "Доставка автотранспортом продавца до", 2, "Пункт доставки", false},
        {2, 1, "3", "Доставка железнодорожным транспортом до станции", 2, "Станция назначения", true},
        {2, 0, "4", "FCA склад продавца", 0, "", false},
        {1, 1, "6", "Самовывоз", 0, "", false},
        {2, 1, "7", "Франко-вагон", 1, "", false},
    };
    // The third field lists condition ids between commas, such as ",3,5,". Lot 11 uses condition 3
    // and is shown with the place "ст. Гомель", whose list holds 3.
    data.DeliveryPlaces = {{1, "ст. Минск", ",3,"}, {2, "ст. Гомель", ",3,5,"}, {3, "порт Клайпеда", ",5,"}};
    data.Clients = {{"100123456", "ОАО «Металл»", "1"}, {"RU7701", "ООО «Импорт»", "0"}};
    data.Branches = {{"100123456", "11", "Управление"}};
    return data;
}

inline state::SessionValues SampleSession()
{
    state::SessionValues session;
    session.SessionKey = "KEY";
    session.SectionId = 1;
    session.SessionId = 17;
    return session;
}

}  // namespace ardvion::entry::test_support
