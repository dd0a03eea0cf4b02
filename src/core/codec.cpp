/*
 * Splits response text of KEY=value fields and "#"-ended records into offset spans over an owned
 * string, and builds request records that the same encoding can carry. DecodeResponse and
 * DecodeKeyedLists walk the text once through ForEachRecord. Each pushes a record's first field
 * index into m_recordStarts, plus a closing count after the last record, so record i spans fields
 * [starts[i], starts[i+1]). Record reads those spans through Find. RequestBuilder checks every key
 * and value in Append, and after the first refusal it drops every later field, so Build throws.
 */
#include "core/codec.h"

#include "core/ignore_case.h"
#include "core/trim.h"
#include "core/values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace ardvion::core {

namespace {

// The bytes IsSendable refuses, marked in a table so that each byte of a value
// costs one look-up: the exchange writes every field of its answers through
// the builder.
constexpr std::array<bool, 256> UnsendableBytes = [] {
    // Bytes from 0x80 up stay allowed, so UTF-8 or code-page text passes; of the control bytes
    // below 0x20, only the tab is let through.
    std::array<bool, 256> bytes{};
    for (unsigned char c = 0; c < 0x20; ++c)
        bytes[c] = c != '\t';
    for (const char c : {RecordSeparator, FieldSeparator})
        bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
}();

// Calls `onRecord(begin, end)` for every "#"-separated record of `text`; a final
// "#" adds no record.
template <typename OnRecord>
void ForEachRecord(const std::string& text, OnRecord onRecord)
{
    const char* const base = text.data();
    const char* const end = base + text.size();
    const char* recordBegin = base;
    while (recordBegin != end) {
        const char* recordEnd = detail::FindOrEnd(recordBegin, end, RecordSeparator);
        onRecord(recordBegin, recordEnd);
        // A record that ends at the text's end stops the walk here, so "a#" gives one record and
        // "a#b" gives two; stepping to recordEnd + 1 would pass end.
        if (recordEnd == end)
            break;
        recordBegin = recordEnd + 1;
    }
}

}  // namespace

std::string_view Record::Value(std::string_view key) const
{
    const detail::FieldSpan* field = Find(key);
    if (!field)
        return {};
    // Skips the "=" itself: a field "QTY=5" at offset 10 has separator 13 and end 15, which gives
    // the one-character view at 14.
    return {m_text + field->separator + 1, field->end - field->separator - 1};
}

bool Record::Has(std::string_view key) const
{
    return Find(key) != nullptr;
}

int Record::Int(std::string_view key, int defaultValue) const
{
    return ReadInt(Value(key), defaultValue);
}

const detail::FieldSpan* Record::Find(std::string_view key) const
{
    for (const detail::FieldSpan* field = m_begin; field != m_end; ++field) {
        // The length test skips the case-blind comparison for most keys. Fields without "=" are
        // passed over, and the first match in field order wins.
        if (field->separator != detail::FieldSpan::NoKey && field->separator - field->begin == key.size()
            && EqualsIgnoreCase({m_text + field->begin, key.size()}, key))
            return field;
    }
    return nullptr;
}

DecodedResponse::DecodedResponse(std::string text) : m_text(std::move(text))
{
    // Offsets are kept as 32-bit values and UINT32_MAX marks a field with no key, so the text has
    // to stay below that size.
    if (m_text.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("response text too long to decode");
}

Record DecodedResponse::operator[](std::size_t index) const
{
    // Also covers a default-constructed response, whose empty m_recordStarts makes RecordCount 0.
    if (index >= RecordCount())
        return {};
    const detail::FieldSpan* fields = m_fields.data();
    // A record's fields run up to the next record's start; the closing count pushed by the
    // decoders makes this hold for the last record too.
    return {m_text.data(), fields + m_recordStarts[index], fields + m_recordStarts[index + 1]};
}

Record DecodedResponse::Joined() const
{
    return {m_text.data(), m_fields.data(), m_fields.data() + m_fields.size()};
}

void DecodedResponse::AddField(std::uint32_t begin, std::uint32_t end)
{
    // Keys are short, so a plain loop finds the "=" sooner than a library call.
    const char* const text = m_text.data();
    std::uint32_t separator = begin;
    while (separator != end && text[separator] != KeyValueSeparator)
        ++separator;
    // The first "=" splits key from value, so "A=B=C" has key A and value "B=C". A field without
    // "=" is stored with NoKey and keeps its whole text as its value.
    m_fields.push_back({begin, separator == end ? detail::FieldSpan::NoKey : separator, end});
}

DecodedResponse DecodeResponse(std::string text)
{
    DecodedResponse response(std::move(text));
    const char* const base = response.m_text.data();
    // About one field per 24 bytes in real responses; a close guess saves regrowing.
    response.m_fields.reserve(response.m_text.size() / 24 + 1);
    ForEachRecord(response.m_text, [&](const char* recordBegin, const char* recordEnd) {
        // Pushed before any field, so a record with no fields gets the same start as the next one
        // and reads as empty.
        response.m_recordStarts.push_back(static_cast<std::uint32_t>(response.m_fields.size()));
        for (const char* fieldBegin = recordBegin; fieldBegin < recordEnd;) {
            const char* fieldEnd = detail::FindOrEnd(fieldBegin, recordEnd, FieldSeparator);
            // Empty fields are not stored, so "A=1", two U+007F and "B=2" give two fields.
            if (fieldEnd != fieldBegin)
                response.AddField(static_cast<std::uint32_t>(fieldBegin - base),
                                  static_cast<std::uint32_t>(fieldEnd - base));
            // The loop test is <, not !=, so stepping past recordEnd after its last field ends the
            // loop.
            fieldBegin = fieldEnd + 1;
        }
    });
    // The closing count lets operator[] take the last record's end from index + 1. With no records
    // it is the only entry, and RecordCount gives 0.
    response.m_recordStarts.push_back(static_cast<std::uint32_t>(response.m_fields.size()));
    return response;
}

DecodedResponse DecodeKeyedLists(std::string text)
{
    DecodedResponse response(std::move(text));
    const char* const base = response.m_text.data();
    ForEachRecord(response.m_text, [&](const char* recordBegin, const char* recordEnd) {
        response.m_recordStarts.push_back(static_cast<std::uint32_t>(response.m_fields.size()));
        // The whole record becomes one field, so its U+007F bytes stay inside the value for
        // SplitListItems.
        if (recordEnd != recordBegin)
            response.AddField(static_cast<std::uint32_t>(recordBegin - base),
                              static_cast<std::uint32_t>(recordEnd - base));
    });
    response.m_recordStarts.push_back(static_cast<std::uint32_t>(response.m_fields.size()));
    return response;
}

std::vector<std::string_view> SplitListItems(std::string_view list)
{
    std::vector<std::string_view> items;
    while (!list.empty()) {
        const std::size_t separator = list.find(FieldSeparator);
        // substr with npos takes the rest, so the last item needs no separator; after a final
        // separator the emptied list ends the loop.
        items.push_back(list.substr(0, separator));
        if (separator == std::string_view::npos)
            break;
        list.remove_prefix(separator + 1);
    }
    return items;
}

bool IsSendable(std::string_view text)
{
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return UnsendableBytes[static_cast<unsigned char>(c)]; });
}

std::string RefusedFilterText(std::string_view cellName)
{
    return "В фильтре (" + std::string(cellName) +
           ") есть символ, который нельзя передать бирже: \"#\" или символ с кодом 127.";
}

RefusedValue::RefusedValue(std::string key)
    : std::runtime_error("Поле " + key
                         + " содержит символ, который нельзя передать бирже (\"#\", перевод строки"
                           " или другой управляющий символ)."),
      m_key(std::move(key))
{
}

RequestBuilder& RequestBuilder::AddInt(std::string_view key, long long value)
{
    char digits[24];
    // 24 characters hold the longest long long, which is 20 characters with its sign.
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    Append(key, {digits, static_cast<std::size_t>(result.ptr - digits)});
    return *this;
}

RequestBuilder& RequestBuilder::AddDecimal(std::string_view key, std::string_view number)
{
    std::string text(Trim(number));
    // Every comma becomes a dot: " 1,5 " gives "1.5".
    for (char& c : text) {
        if (c == ',')
            c = '.';
    }
    Append(key, text);
    return *this;
}

RequestBuilder& RequestBuilder::AddOptionalDecimal(std::string_view key, std::string_view number)
{
    // Trimmed here only for the test; AddDecimal trims again.
    if (!Trim(number).empty())
        AddDecimal(key, number);
    return *this;
}

RequestBuilder& RequestBuilder::AddText(std::string_view key, std::string_view value)
{
    Append(key, value);
    return *this;
}

RequestBuilder& RequestBuilder::AddOptionalText(std::string_view key, std::string_view value)
{
    if (!value.empty())
        Append(key, value);
    return *this;
}

RequestBuilder& RequestBuilder::AddFlag(std::string_view key, bool set)
{
    if (set)
        Append(key, "1");
    return *this;
}

void RequestBuilder::Append(std::string_view key, std::string_view value)
{
    // Once a field is refused, nothing later is appended, so m_refusedKey keeps the first refused
    // key.
    if (!m_refusedKey.empty())
        return;
    const bool keySendable =
        !key.empty() && IsSendable(key) && key.find(KeyValueSeparator) == std::string_view::npos;
    if (!keySendable || !IsSendable(value)) {
        // An empty m_refusedKey means no refusal, so an empty key is recorded as "?".
        m_refusedKey = key.empty() ? std::string("?") : std::string(key);
        return;
    }
    // The separator goes only between fields, never before the first.
    if (!m_text.empty())
        m_text += FieldSeparator;
    m_text.append(key);
    m_text += KeyValueSeparator;
    m_text.append(value);
}

std::string RequestBuilder::Build() const
{
    if (!m_refusedKey.empty())
        throw RefusedValue(m_refusedKey);
    if (m_text.empty())
        return {};
    // One request is one record ended by "#": A=1 and B=x give A=1, U+007F, B=x, "#".
    return m_text + RecordSeparator;
}

std::string ReplaceLineBreaks(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            result += ' ';
            // CR LF counts as one break, so "a\r\nb" gives "a b", while "a\n\rb" gives "a  b" with
            // two blanks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace ardvion::core
