// The key=value answer text: any bytes decode into records whose lookups agree
// with their own fields.

#include "core/codec.h"
#include "core/ignore_case.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& response : {ardvion::core::DecodeResponse(text), ardvion::core::DecodeKeyedLists(text)}) {
        for (const ardvion::core::Record record : response) {
            for (std::size_t i = 0; i < record.FieldCount(); ++i) {
                const ardvion::core::Field field = record.FieldAt(i);
                if (!field.hasKey)
                    continue;
                // The first field of a key answers for it.
                std::size_t first = 0;
                while (!record.FieldAt(first).hasKey ||
                       !ardvion::core::EqualsIgnoreCase(record.FieldAt(first).key, field.key))
                    ++first;
                if (!record.Has(field.key) || record.Value(field.key) != record.FieldAt(first).value)
                    std::abort();
                record.Int(field.key, -1);
            }
            for (const std::string_view item : ardvion::core::SplitListItems(record.Value("")))
                (void)item;
        }
        response[response.RecordCount()].Value("ID");
        response.Joined().Value("ID_DEMAND");
    }
    return 0;
}
