#pragma once

#include "core/ignore_case.h"

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The key=value text that the trading service's requests and responses carry:
// fields KEY=value separated by U+007F, records ended by "#". Nothing is quoted
// or escaped, so neither character (nor a line break) can appear in a value.
namespace ardvion::core {

inline constexpr char FieldSeparator = '\x7F';
inline constexpr char RecordSeparator = '#';
inline constexpr char KeyValueSeparator = '=';

namespace detail {
// One field as offsets into the response text, so a decoded response can be
// moved without invalidating anything.
struct FieldSpan {
    static constexpr std::uint32_t NoKey = UINT32_MAX;
    std::uint32_t begin;
    std::uint32_t separator;  // position of the first "=", or NoKey
    std::uint32_t end;
};

// The first `c` in [begin, end), or end.
inline const char* FindOrEnd(const char* begin, const char* end, char c)
{
    const void* found = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
    return found ? static_cast<const char*>(found) : end;
}
}  // namespace detail

// One field of a record. A field without "=" has no key and is never found by key.
struct Field {
    std::string_view key;
    std::string_view value;
    bool hasKey;
};

// A record of a decoded response: a view that is valid while the response lives.
class Record {
public:
    Record() = default;

    // The value after the first "=" of the first field whose key equals `key`,
    // letter case ignored; empty when no field has that key.
    std::string_view Value(std::string_view key) const;
    bool Has(std::string_view key) const;
    // The value read as an integer; `defaultValue` when missing or not an integer.
    int Int(std::string_view key, int defaultValue = 0) const;

    std::size_t FieldCount() const { return static_cast<std::size_t>(m_end - m_begin); }
    bool Empty() const { return m_begin == m_end; }
    Field FieldAt(std::size_t index) const
    {
        const detail::FieldSpan& field = m_begin[index];
        if (field.separator == detail::FieldSpan::NoKey)
            return {{}, {m_text + field.begin, field.end - field.begin}, false};
        return {{m_text + field.begin, field.separator - field.begin},
                {m_text + field.separator + 1, field.end - field.separator - 1},
                true};
    }

private:
    friend class DecodedResponse;
    Record(const char* text, const detail::FieldSpan* begin, const detail::FieldSpan* end)
        : m_text(text), m_begin(begin), m_end(end)
    {
    }
    const detail::FieldSpan* Find(std::string_view key) const;

    const char* m_text = nullptr;
    const detail::FieldSpan* m_begin = nullptr;
    const detail::FieldSpan* m_end = nullptr;
};

// A response text split into records and fields. It owns the text; records and
// values are views into it, and no field is copied.
class DecodedResponse {
public:
    DecodedResponse() = default;

    std::size_t RecordCount() const { return m_recordStarts.empty() ? 0 : m_recordStarts.size() - 1; }
    bool Empty() const { return RecordCount() == 0; }
    // Record `index`; an index past the end gives an empty record, so a missing
    // record reads as one whose every key is missing.
    Record operator[](std::size_t index) const;
    // All fields of all records as one list, for a response known to carry one
    // record: the first occurrence of a key wins.
    Record Joined() const;

    class Iterator {
    public:
        Record operator*() const { return (*m_response)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        friend class DecodedResponse;
        Iterator(const DecodedResponse* response, std::size_t index) : m_response(response), m_index(index) {}
        const DecodedResponse* m_response;
        std::size_t m_index;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, RecordCount()}; }

private:
    friend DecodedResponse DecodeResponse(std::string text);
    friend DecodedResponse DecodeKeyedLists(std::string text);
    explicit DecodedResponse(std::string text);
    void AddField(std::uint32_t begin, std::uint32_t end);

    std::string m_text;
    std::vector<detail::FieldSpan> m_fields;
    std::vector<std::uint32_t> m_recordStarts;  // index of each record's first field, then the field count
};

// The values of a fixed set of keys read from every record of a response in
// one pass over its text: for reading many keys of every record of a long list
// (a grid's rows), where decoding first and calling Value() per key would walk
// each record once for every key. Records and fields are split as
// DecodeResponse splits them, and keys match as Value() matches them: letter
// case ignored, the first field with the key wins, a field without "=" never
// matches, and a missing key reads as empty.
template <std::size_t KeyCount>
class FieldIndex {
public:
    using Values = std::array<std::string_view, KeyCount>;

    // Keys are looked up in an open-addressed table built here, at compile time
    // for a constexpr index; a key given twice is refused.
    constexpr explicit FieldIndex(const std::array<std::string_view, KeyCount>& keys) : m_keys(keys)
    {
        m_slots.fill(NoKey);
        for (std::size_t key = 0; key < KeyCount; ++key) {
            std::size_t slot = Hash(keys[key]) & (SlotCount - 1);
            while (m_slots[slot] != NoKey) {
                if (EqualsIgnoreCase(keys[m_slots[slot]], keys[key]))
                    throw std::logic_error("a key given twice to FieldIndex");
                slot = (slot + 1) & (SlotCount - 1);
            }
            m_slots[slot] = static_cast<std::uint8_t>(key);
        }
    }

    // Hands `onRecord` the values of every key, in the order the keys were
    // given, for each record of `text` in turn, until the text ends or onRecord
    // returns false. The values are views into `text`.
    template <typename OnRecord>
    void ReadRecords(std::string_view text, OnRecord&& onRecord) const
    {
        const char* recordBegin = text.data();
        const char* const end = recordBegin + text.size();
        while (recordBegin != end) {
            const char* const recordEnd = detail::FindOrEnd(recordBegin, end, RecordSeparator);
            Values values{};
            for (const char* fieldBegin = recordBegin; fieldBegin < recordEnd;) {
                const char* const fieldEnd = detail::FindOrEnd(fieldBegin, recordEnd, FieldSeparator);
                const char* separator = fieldBegin;
                while (separator != fieldEnd && *separator != KeyValueSeparator)
                    ++separator;
                if (separator != fieldEnd) {
                    const std::size_t key = Lookup({fieldBegin, static_cast<std::size_t>(separator - fieldBegin)});
                    // A found value points into the text even when empty, so a
                    // null data pointer marks a key not seen yet.
                    if (key != NoKey && values[key].data() == nullptr)
                        values[key] = {separator + 1, static_cast<std::size_t>(fieldEnd - separator - 1)};
                }
                fieldBegin = fieldEnd + 1;
            }
            if (!onRecord(values) || recordEnd == end)
                return;
            recordBegin = recordEnd + 1;
        }
    }

private:
    static_assert(KeyCount > 0 && KeyCount < 128, "an index of one to 127 keys");
    // At most half full, so a search for a key that is not there stops soon.
    static constexpr std::size_t SlotCount = std::bit_ceil(KeyCount * 2);
    static constexpr std::uint8_t NoKey = 0xFF;

    // Length and three letters: enough to tell a record's keys apart, and far
    // cheaper than reading the whole key. "| 0x20" makes both cases of a letter
    // one value (it joins a few other bytes too, which only makes a collision).
    static constexpr std::size_t Hash(std::string_view key)
    {
        if (key.empty())
            return 0;
        const auto folded = [&key](std::size_t i) { return static_cast<std::uint32_t>(key[i] | 0x20) & 0xFFu; };
        const std::uint32_t mixed = static_cast<std::uint32_t>(key.size()) << 24 | folded(0) << 16
                                    | folded(key.size() / 2) << 8 | folded(key.size() - 1);
        return (mixed * 0x9E3779B1u) >> 16;
    }

    std::size_t Lookup(std::string_view key) const
    {
        for (std::size_t slot = Hash(key) & (SlotCount - 1); m_slots[slot] != NoKey;
             slot = (slot + 1) & (SlotCount - 1)) {
            const std::string_view candidate = m_keys[m_slots[slot]];
            // Keys come as they were written nearly always, so the plain comparison first.
            if (candidate == key || EqualsIgnoreCase(candidate, key))
                return m_slots[slot];
        }
        return NoKey;
    }

    std::array<std::string_view, KeyCount> m_keys;
    std::array<std::uint8_t, SlotCount> m_slots{};
};

// Splits a response into records at "#" (a final "#" adds no record, "##" gives
// an empty record between, an empty text gives none) and each record into
// fields at U+007F. Line breaks are ordinary characters of a value.
// Throws std::length_error for a text of 4 GiB or more.
DecodedResponse DecodeResponse(std::string text);

// Splits a response of keyed lists: each "#"-separated part is one field whose
// value is a list of items separated by U+007F (see SplitListItems).
DecodedResponse DecodeKeyedLists(std::string text);

// The items of a keyed list's value: split at U+007F; a final separator adds no
// item and an empty value has none.
std::vector<std::string_view> SplitListItems(std::string_view list);

// A request value that the encoding cannot carry. Nothing is sent; Key() names
// the field so the window can say which input holds the character.
class RefusedValue : public std::runtime_error {
public:
    explicit RefusedValue(std::string key);
    const std::string& Key() const { return m_key; }

private:
    std::string m_key;
};

// The status text for a filter cell, named as the window names it, whose text
// the encoding cannot carry.
std::string RefusedFilterText(std::string_view cellName);

// False for a text a request value cannot carry: "#", U+007F, a line break or
// another control character but the tab (the separators would end the value
// early, the rest cannot travel in the XML of a call).
bool IsSendable(std::string_view text);

// Builds one request record field by field. A value or a key that is not
// IsSendable is refused, and so is a key that is empty or holds
// "=" (free text should pass through ReplaceLineBreaks first), so nothing typed
// can add or change a field; Build() then throws RefusedValue naming the first
// refused key. A builder without fields gives
// the empty request (no record at all).
class RequestBuilder {
public:
    RequestBuilder& AddInt(std::string_view key, long long value);
    template <std::same_as<bool> Bool>
    RequestBuilder& AddInt(std::string_view key, Bool value) = delete;  // a flag is AddFlag
    // A decimal number as text: blanks at the ends are dropped and a "," typed
    // for the decimal separator becomes ".".
    RequestBuilder& AddDecimal(std::string_view key, std::string_view number);
    // Left out when the number text is empty or blank.
    RequestBuilder& AddOptionalDecimal(std::string_view key, std::string_view number);
    RequestBuilder& AddText(std::string_view key, std::string_view value);
    // Left out when empty.
    RequestBuilder& AddOptionalText(std::string_view key, std::string_view value);
    // "KEY=1" when set, left out otherwise.
    RequestBuilder& AddFlag(std::string_view key, bool set);

    // The key of the first refused value; empty while every value is sendable.
    const std::string& RefusedKey() const { return m_refusedKey; }
    std::string Build() const;

private:
    void Append(std::string_view key, std::string_view value);

    std::string m_text;
    std::string m_refusedKey;
};

// Free text for a request: every line break (CR LF, CR or LF) becomes one blank.
std::string ReplaceLineBreaks(std::string_view text);

}  // namespace ardvion::core
