/*
 * Wraps a BIFF workbook stream in a minimal compound file. It writes a 512-byte header, then the
 * sector allocation table from sector 0, then one directory sector, then the stream in consecutive
 * sectors each chained to the next. The mini stream is never used, so a short stream is padded up
 * to the cutoff.
 */
#include "xls/biff_stream.h"

#include <stdexcept>

namespace ardvion::xls {

namespace {

constexpr std::size_t SectorSize = 512;
constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSector = 0xFFFFFFFD;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;
constexpr std::size_t HeaderFatIds = 109;
// A stream below this size would have to live in the mini stream.
constexpr std::size_t MiniStreamCutoff = 4096;

// One 128-byte entry. The name is UTF-16 padded to 64 bytes, followed by its byte length with the
// null ("Workbook" gives 18), type and colour, no siblings, the child, zeroed class id, state and
// times, then start and size.
void DirectoryEntry(Bytes& out, std::u16string_view name, std::uint8_t type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size)
{
    const std::size_t begin = out.Size();
    out.Utf16(name);
    out.Zeros(64 - (out.Size() - begin));
    out.U16(name.empty() ? 0 : static_cast<std::uint16_t>((name.size() + 1) * 2));
    out.U8(type).U8(type == 0 ? 0 : 1);  // black
    out.U32(NoStream).U32(NoStream).U32(child);
    out.Zeros(16 + 4 + 8 + 8);  // class id, state bits, times
    out.U32(start).U32(size).U32(0);
}

}  // namespace

std::string CompoundFile(std::string workbookStream)
{
    // Zero padding to 4096 bytes lets the stream live in regular sectors.
    if (workbookStream.size() < MiniStreamCutoff)
        workbookStream.resize(MiniStreamCutoff, '\0');
    const std::size_t streamSize = workbookStream.size();
    const std::size_t streamSectors = (streamSize + SectorSize - 1) / SectorSize;
    std::size_t fatSectors = 1;
    // Each table sector holds 128 entries covering the table sectors, the directory and the
    // stream. A 10,000-byte stream has 20 sectors and needs 1 + 1 + 20 = 22 entries, so one table
    // sector is enough.
    while (fatSectors * (SectorSize / 4) < fatSectors + 1 + streamSectors)
        ++fatSectors;
    // The header lists at most 109 table sectors, giving 109 × 128 entries. After 110 of them go
    // to the table and directory, 13,842 sectors or about 7.1 MB remain for the stream.
    if (fatSectors > HeaderFatIds || streamSize > 0xFFFFFFFFu)
        throw std::length_error("Книга слишком велика для файла Excel 97-2003");

    const auto directorySector = static_cast<std::uint32_t>(fatSectors);
    const std::uint32_t firstStreamSector = directorySector + 1;

    Bytes file;
    file.U32(0xE011CFD0).U32(0xE11AB1A1).Zeros(16);
    file.U16(0x003E).U16(0x0003).U16(0xFFFE).U16(9).U16(6).Zeros(6);
    file.U32(0).U32(static_cast<std::uint32_t>(fatSectors)).U32(directorySector).U32(0);
    file.U32(MiniStreamCutoff).U32(EndOfChain).U32(0).U32(EndOfChain).U32(0);
    for (std::size_t i = 0; i < HeaderFatIds; ++i)
        file.U32(i < fatSectors ? static_cast<std::uint32_t>(i) : FreeSector);

    const std::size_t fatEntries = fatSectors * (SectorSize / 4);
    for (std::size_t sector = 0; sector < fatEntries; ++sector) {
        if (sector < fatSectors)
            file.U32(FatSector);
        else if (sector == directorySector)
            file.U32(EndOfChain);
        else if (sector < firstStreamSector + streamSectors)
            file.U32(sector + 1 == firstStreamSector + streamSectors ? EndOfChain
                                                                     : static_cast<std::uint32_t>(sector + 1));
        else
            file.U32(FreeSector);
    }

    DirectoryEntry(file, u"Root Entry", 5, 1, EndOfChain, 0);
    DirectoryEntry(file, u"Workbook", 2, NoStream, firstStreamSector, static_cast<std::uint32_t>(streamSize));
    DirectoryEntry(file, u"", 0, NoStream, 0, 0);
    DirectoryEntry(file, u"", 0, NoStream, 0, 0);

    file.Raw(workbookStream);
    file.Zeros(streamSectors * SectorSize - streamSize);
    return std::move(file.Data());
}

}  // namespace ardvion::xls
