#pragma once

#include "core/reference_data.h"

#include <string>
#include <string_view>

// How the entry windows name the fields of their requests to the trader.
namespace ardvion::entry {

// The four goods attributes whose captions come from GoodsLabels.
enum class GoodsAttribute { NameGood = 0, Standart = 1, SizeGood = 2, Marka = 3 };

// The attribute's caption from GoodsLabels; its designed caption while the
// dictionary has none.
std::string GoodsLabel(const core::ReferenceData& data, GoodsAttribute attribute);

// The caption of the input or label a request field is taken from.
std::string FieldCaption(const core::ReferenceData& data, std::string_view key);

// The message for a request refused because the field holds a character the
// exchange's encoding cannot carry.
std::string RefusedFieldMessage(const core::ReferenceData& data, std::string_view key);

}  // namespace ardvion::entry
