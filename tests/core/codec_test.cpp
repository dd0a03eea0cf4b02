/*
 * Tests the text encoding that requests and responses use. RequestBuilder joins key=value fields
 * with FieldSeparator, ends the record with "#", and refuses any key or value that could change
 * that structure. DecodeResponse splits text back into records and fields and looks keys up
 * without regard to letter case. FieldIndex reads a fixed key set from the same text and must
 * agree with Value() in every case. DecodeKeyedLists and SplitListItems cover lists whose items
 * use the field separator. Fields builds the expected texts and Dump flattens decoded records for
 * comparison.
 */
#include "core/codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ardvion::core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expected texts are spelled with this alias, so no test depends on which byte the separator is.
constexpr char Del = FieldSeparator;

// A separator goes only between fields, so a leading empty field adds nothing. {"A", "", "B"}
// gives A, two separators, then B, and an empty list gives "".
std::string Fields(std::initializer_list<std::string_view> fields)
{
    std::string text;
    for (const std::string_view field : fields) {
        if (!text.empty())
            text += Del;
        text.append(field);
    }
    return text;
}

// Each record as its fields joined by "|", a field without "=" in brackets.
std::vector<std::string> Dump(const DecodedResponse& response)
{
    std::vector<std::string> records;
    for (const Record record : response) {
        std::string text;
        for (std::size_t i = 0; i < record.FieldCount(); ++i) {
            const Field field = record.FieldAt(i);
            if (i > 0)
                text += '|';
            // hasKey tells "B=" (a key with an empty value, shown as B=) from "NOVALUE" (no "=" at
            // all, shown as [NOVALUE]).
            if (field.hasKey)
                text.append(field.key).append("=").append(field.value);
            else
                text.append("[").append(field.value).append("]");
        }
        records.push_back(text);
    }
    return records;
}

TEST(RequestBuilder, WritesOneRecordFieldByField)
{
    // The size is 27: "ID_SECTION=1" is 12 bytes, the separator 1, "ID_SESSION=17" 13 and "#" 1,
    // so the separator is a single byte.
    const std::string request = RequestBuilder().AddInt("ID_SECTION", 1).AddInt("ID_SESSION", 17).Build();
    EXPECT_EQ(request, "ID_SECTION=1" + std::string(1, Del) + "ID_SESSION=17#");
    EXPECT_EQ(request.size(), 27u);

    // Optional adders drop empty or blank values and AddFlag drops false. AddDecimal trims blanks
    // and turns the comma into a point, keeping the trailing zero (" 12,50 " becomes "12.50").
    // AddText writes its key even when the value is empty.
    const std::string filtered = RequestBuilder()
                                     .AddInt("ID_GOOD", -42)
                                     .AddFlag("SELF_DEMAND", true)
                                     .AddFlag("NEW_DEMAND", false)
                                     .AddOptionalText("MARKA", "")
                                     .AddOptionalText("NAME_GOOD", "Арматура А500С")
                                     .AddDecimal("PRICE", " 12,50 ")
                                     .AddOptionalDecimal("PRICE_TO", "  ")
                                     .AddOptionalDecimal("LOT_VALUE", "3.5")
                                     .AddText("ADD_INFO", "")
                                     .Build();
    EXPECT_EQ(filtered, Fields({"ID_GOOD=-42", "SELF_DEMAND=1", "NAME_GOOD=Арматура А500С", "PRICE=12.50",
                                "LOT_VALUE=3.5", "ADD_INFO="})
                            + "#");
}

TEST(RequestBuilder, WithoutFieldsGivesNoRecordAtAll)
{
    // With no field written, Build gives no "#" either, so an empty request is an empty string.
    EXPECT_EQ(RequestBuilder().Build(), "");
    EXPECT_EQ(RequestBuilder().AddFlag("UPDATE", false).AddOptionalText("MARKA", "").Build(), "");
}

// "#", U+007F or a line break in a value or in a key (the command-line client
// builds keys from its arguments) could add or change a field; other control
// characters could not travel in the call at all.
TEST(RequestBuilder, RefusesWhatTheEncodingCannotCarryInAValueOrAKeyAndNamesTheKey)
{
    for (const char unsendable : {'#', Del, '\r', '\n', '\x01', '\f', '\x1F'}) {
        // Either way the request would carry a field ID_SESSION=99 of its own.
        const std::string c(1, unsendable);
        // One pair puts the character in the value and the other puts it in the key.
        const std::pair<std::string, std::string> fields[] = {{"MSG_TEXT", "a" + c + "ID_SESSION=99"},
                                                              {"MSG_TEXT" + c + "ID_SESSION", "99"}};
        for (const auto& [key, value] : fields) {
            RequestBuilder builder;
            // "x#y" is also refused, but RefusedKey still names the earlier key, so the first
            // refusal is the one kept.
            builder.AddInt("ID_SECTION", 1)
                .AddText(key, value)
                .AddText("NAME", "x#y")
                .AddInt("ID_SESSION", 2);
            // The refusal is already known before Build runs.
            EXPECT_EQ(builder.RefusedKey(), key) << static_cast<int>(unsendable);
            try {
                const std::string request = builder.Build();
                ADD_FAILURE() << "request produced: " << request;
            } catch (const RefusedValue& refused) {
                EXPECT_EQ(refused.Key(), key);
                EXPECT_THAT(refused.what(), ::testing::HasSubstr(key));
            }
        }
    }
    EXPECT_THROW(RequestBuilder().AddDecimal("PRICE", "1#2").Build(), RefusedValue);
    EXPECT_THROW(RequestBuilder().AddOptionalText("MARKA", "\x7F").Build(), RefusedValue);
    EXPECT_THROW(RequestBuilder().AddFlag("UPDATE\n", true).Build(), RefusedValue);
    // "=" in a key would move the split between key and value.
    EXPECT_EQ(RequestBuilder().AddText("A=B", "1").RefusedKey(), "A=B");
    // An empty key is refused and reported as "?".
    EXPECT_EQ(RequestBuilder().AddInt("", 1).RefusedKey(), "?");
}

// "\r\n" is one break and gives one blank, while a lone "\r" or "\n" is one break each. So "\n\r"
// gives two blanks, and text without breaks is left as it is.
TEST(ReplaceLineBreaks, EachBreakBecomesOneBlank)
{
    EXPECT_EQ(ReplaceLineBreaks("a\r\nb\rc\nd"), "a b c d");
    EXPECT_EQ(ReplaceLineBreaks("\r\n\r\n"), "  ");
    EXPECT_EQ(ReplaceLineBreaks("\n\r"), "  ");
    EXPECT_EQ(ReplaceLineBreaks("Добрый день"), "Добрый день");
    // Free text cleaned this way is accepted by the builder.
    EXPECT_EQ(RequestBuilder().AddText("MSG_TEXT", ReplaceLineBreaks("line 1\r\nline 2")).Build(),
              "MSG_TEXT=line 1 line 2#");
}

// The final "#" is optional, and "#" between two others makes an empty record. A single trailing
// "#" does not open a new record ("A=1##" is two records). Empty fields are dropped, a value is
// split at its first "=", and line breaks inside a value are kept.
TEST(DecodeResponse, SplitsRecordsAndFields)
{
    const struct {
        std::string text;
        std::vector<std::string> records;
    } cases[] = {
        {"", {}},
        {Fields({"A=1", "B=2"}) + "#A=3#", {"A=1|B=2", "A=3"}},
        {Fields({"A=1", "B=2"}) + "#A=3", {"A=1|B=2", "A=3"}},
        {"A=1##B=2#", {"A=1", "", "B=2"}},
        {"#", {""}},
        {"A=1##", {"A=1", ""}},
        {"KEY=a=b#", {"KEY=a=b"}},
        {Fields({"A=1", "", "B=", "NOVALUE", ""}) + "#", {"A=1|B=|[NOVALUE]"}},
        {"MSG=line 1\r\nline 2#", {"MSG=line 1\r\nline 2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dump(DecodeResponse(c.text)), c.records) << c.text;
}

// Keys match whatever their case, and for a duplicate key the first occurrence wins ("a=b", not
// "second"). A field with no "=" is never found. A missing key gives "" or the Int default, as
// does a value that is not a number (NAME gives 7).
TEST(DecodeResponse, FindsValuesByKeyWhateverTheLetterCase)
{
    const DecodedResponse response =
        DecodeResponse(Fields({"id_session=5", "KEY=a=b", "NAME=Лист г/к", "EMPTY=", "NOVALUE", "KEY=second"}) + "#");
    const Record record = response[0];
    EXPECT_EQ(record.Int("ID_SESSION"), 5);
    EXPECT_EQ(record.Value("key"), "a=b");
    EXPECT_EQ(record.Value("NAME"), "Лист г/к");
    EXPECT_TRUE(record.Has("EMPTY"));
    EXPECT_EQ(record.Value("EMPTY"), "");
    EXPECT_FALSE(record.Has("NOVALUE"));
    EXPECT_FALSE(record.Has("MISSING"));
    EXPECT_EQ(record.Value("MISSING"), "");
    EXPECT_EQ(record.Int("MISSING", 2), 2);
    EXPECT_EQ(record.Int("NAME", 7), 7);
}

// The index must split records as DecodeResponse does and read every key
// exactly as Value() does, whatever the records hold.
TEST(FieldIndex, ReadsEachKeyAsValueDoes)
{
    constexpr std::array<std::string_view, 6> keys = {"ID", "name_good", "EMPTY", "NOVALUE", "MISSING", "ACT%"};
    // constexpr: the index over these keys is built at compile time.
    constexpr FieldIndex<keys.size()> index(keys);
    // The text holds near-misses (MISSIN, IDX, ACT, ACT%%), a field with an empty key, empty
    // fields, empty records and a last record with no closing "#".
    const std::string text = Fields({"id=5", "NAME_GOOD=Лист г/к", "EMPTY=", "NOVALUE", "ID=6", "act%=20"}) + "#"
                             + Fields({"OTHER=1", "Name_Good=a=b", "NAME_GOOD=second", "EMPTY=x", "MISSIN=3", "ID="})
                             + Del + Del + "#" + "#" + Del
                             + Fields({"NOVALUE=", "=orphan", "ACT=1", "ACT%%=2", "IDX=3"}) + "#" + "ID=last";
    const DecodedResponse response = DecodeResponse(text);
    std::vector<FieldIndex<keys.size()>::Values> read;
    // The callback gets one Values per record and returns true to go on.
    index.ReadRecords(text, [&read](const auto& values) {
        read.push_back(values);
        return true;
    });
    // Empty records count too, so both readers must produce the same number of records.
    ASSERT_EQ(read.size(), response.RecordCount());
    for (std::size_t record = 0; record < read.size(); ++record)
        for (std::size_t key = 0; key < keys.size(); ++key)
            EXPECT_EQ(read[record][key], response[record].Value(keys[key])) << record << " " << keys[key];
    // ID reads "5" from "id=5", not "6", because the first occurrence wins.
    EXPECT_THAT(read.front(), ElementsAre("5", "Лист г/к", "", "", "", "20"));
    EXPECT_EQ(read.back()[0], "last");

    int calls = 0;
    // The first call returns true (1 < 2) and the second returns false (2 < 2), so reading stops
    // after two records.
    index.ReadRecords(text, [&calls](const auto&) { return ++calls < 2; });
    EXPECT_EQ(calls, 2) << "reading stops when asked";
    index.ReadRecords("", [&calls](const auto&) { return ++calls > 0; });
    EXPECT_EQ(calls, 2) << "an empty text has no record";
}

// Every slot of a full table probed, including keys that share a slot.
TEST(FieldIndex, FindsEveryKeyOfALargeSet)
{
    // names owns the strings because keys only holds views into them, so names must outlive index.
    std::array<std::string, 40> names;
    std::array<std::string_view, 40> keys;
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        names[i] = "KEY_" + std::to_string(i);
        keys[i] = names[i];
        text += names[i] + "=" + std::to_string(i * 7) + Del;
    }
    text += "#";
    // Unlike the constexpr index above, this one is built at run time from 40 keys, whose values
    // are i * 7.
    const FieldIndex<40> index(keys);
    FieldIndex<40>::Values values;
    index.ReadRecords(text, [&values](const auto& read) {
        values = read;
        return true;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(values[i], std::to_string(i * 7));
    // "A" and "a" are one key once case is ignored, so the index refuses them with logic_error.
    EXPECT_THROW(FieldIndex<2>({"A", "a"}), std::logic_error);
}

// Joined looks through the records in order. A reads "1" from record 0 even though record 1 holds
// "3", and C from record 2 is visible through Joined but not in record 0.
TEST(DecodeResponse, JoinedListTakesTheFirstOccurrence)
{
    const DecodedResponse response = DecodeResponse(Fields({"A=1", "B=2"}) + "#A=3#C=4#");
    ASSERT_EQ(response.RecordCount(), 3u);
    EXPECT_EQ(response[1].Value("A"), "3");
    EXPECT_EQ(response.Joined().Value("A"), "1");
    EXPECT_EQ(response.Joined().Value("C"), "4");
    EXPECT_EQ(response[0].Value("C"), "");
}

TEST(DecodeResponse, MissingRecordReadsAsEmpty)
{
    const DecodedResponse empty = DecodeResponse("");
    EXPECT_TRUE(empty.Empty());
    // Indexing past the end, here [0] on an empty response and below [5] on a one-record response,
    // gives an empty record instead of failing.
    EXPECT_TRUE(empty[0].Empty());
    EXPECT_EQ(empty[0].Int("STAGE", 1), 1);
    EXPECT_EQ(empty.Joined().Value("A"), "");
    EXPECT_EQ(DecodeResponse("A=1#")[5].Value("A"), "");
}

TEST(DecodeResponse, StaysValidWhenMoved)
{
    // A short text lives inside the string object itself, so a move changes its address.
    DecodedResponse original = DecodeResponse("A=1#B=2#");
    std::vector<DecodedResponse> kept;
    kept.push_back(std::move(original));
    // resize may reallocate the vector and move the response a second time, and it must still read
    // correctly afterwards.
    kept.resize(8);
    EXPECT_EQ(kept[0][1].Value("B"), "2");
}

TEST(DecodeResponse, ReadsBackWhatTheBuilderWrote)
{
    RequestBuilder builder;
    // A value holding "=" and "," survives because decoding splits only at the first "=".
    builder.AddInt("ID_DEMAND", 123456).AddText("NAME_GOOD", "Труба 57х3,5 = ГОСТ").AddText("EMPTY", "");
    const DecodedResponse response = DecodeResponse(builder.Build());
    ASSERT_EQ(response.RecordCount(), 1u);
    EXPECT_EQ(response[0].Int("ID_DEMAND"), 123456);
    EXPECT_EQ(response[0].Value("NAME_GOOD"), "Труба 57х3,5 = ГОСТ");
    EXPECT_TRUE(response[0].Has("EMPTY"));
}

TEST(DecodeKeyedLists, SplitsEachListAtTheFieldSeparator)
{
    // Each "#"-terminated record holds one KEY=list whose items use the field separator, and the
    // whole list stays one value. There are four lists, so there are four records.
    const DecodedResponse lists = DecodeKeyedLists("DELIVERY_DAYS=" + Fields({"3", "5", "15"}) + "#PREPAY_PERCENT="
                                                   + Fields({"50", "100", ""}) + "#REMAIN_DAYS=#ODD=" +
                                                   Fields({"a=b", "", "c"}) + "#");
    const Record joined = lists.Joined();
    EXPECT_THAT(SplitListItems(joined.Value("DELIVERY_DAYS")), ElementsAre("3", "5", "15"));
    // A trailing empty item is dropped, while an empty item between others is kept (as in ODD). An
    // empty or missing value gives no items.
    EXPECT_THAT(SplitListItems(joined.Value("prepay_percent")), ElementsAre("50", "100"));
    EXPECT_THAT(SplitListItems(joined.Value("REMAIN_DAYS")), IsEmpty());
    EXPECT_THAT(SplitListItems(joined.Value("ODD")), ElementsAre("a=b", "", "c"));
    EXPECT_THAT(SplitListItems(joined.Value("PREPAY_DAYS")), IsEmpty());
    EXPECT_EQ(lists.RecordCount(), 4u);
}

}  // namespace
}  // namespace ardvion::core
