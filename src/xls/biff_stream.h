#pragma once

// Little-endian byte building for BIFF records and the compound file around them.

#include <bit>
#include <cstdint>
#include <string>

namespace ardvion::xls {

class Bytes {
public:
    Bytes& U8(std::uint8_t value)
    {
        m_data.push_back(static_cast<char>(value));
        return *this;
    }
    Bytes& U16(std::uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
    Bytes& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    Bytes& F64(double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        return U32(static_cast<std::uint32_t>(bits)).U32(static_cast<std::uint32_t>(bits >> 32));
    }
    Bytes& Utf16(std::u16string_view text)
    {
        for (char16_t unit : text)
            U16(unit);
        return *this;
    }
    Bytes& Raw(std::string_view bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    Bytes& Zeros(std::size_t count)
    {
        m_data.append(count, '\0');
        return *this;
    }
    std::size_t Size() const { return m_data.size(); }
    const std::string& Data() const { return m_data; }
    std::string& Data() { return m_data; }

private:
    std::string m_data;
};

// One BIFF record: id, length and data.
inline void AppendRecord(Bytes& stream, std::uint16_t id, const Bytes& data)
{
    stream.U16(id).U16(static_cast<std::uint16_t>(data.Size())).Raw(data.Data());
}

// The compound file (version 3, 512-byte sectors) holding one stream named
// "Workbook". Throws std::length_error for a stream beyond what the header's own
// sector table can address (about 7 MB).
std::string CompoundFile(std::string workbookStream);

}  // namespace ardvion::xls
