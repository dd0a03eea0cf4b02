/*
 * Maps request field keys to the captions the entry forms show, so a refusal message names the
 * input the user sees. The four goods attributes take their caption from the dictionary's
 * GoodsLabels and fall back to built-in captions; other keys come from a fixed table, and any
 * unknown key is shown as the key itself.
 */
#include "entry/field_captions.h"

#include <array>
#include <utility>

namespace ardvion::entry {

namespace {

// Indexed by GoodsAttribute's value, so this order must match the enum: 0 NameGood, 1 Standart, 2
// SizeGood, 3 Marka.
constexpr std::array<const char*, 4> DesignedGoodsCaptions = {"Наименование", "Стандарт", "Типоразмер",
                                                              "Марка"};

constexpr std::array<std::pair<std::string_view, GoodsAttribute>, 4> GoodsKeys = {{
    {"NAME_GOOD", GoodsAttribute::NameGood},
    {"STANDART", GoodsAttribute::Standart},
    {"SIZE_GOOD", GoodsAttribute::SizeGood},
    {"MARKA", GoodsAttribute::Marka},
}};

// Several keys share a caption, so a message about DELIVERY_DAYS or DELIVERY_DAY_FROM names the
// same field.
constexpr std::array<std::pair<std::string_view, const char*>, 17> Captions = {{
    {"OKSMT_MADE", "Страна происхождения"},
    {"LOT_VALUE", "Количество"},
    {"PRICE", "Цена без НДС"},
    {"DELIVERY_CONDITION", "Условия поставки"},
    {"ID_USL_POST", "Базис поставки"},
    {"ADD_USL_POST", "Место поставки"},
    {"DELIVERY_PERIOD", "Срок поставки"},
    {"DELIVERY_DAYS", "Срок поставки"},
    {"DELIVERY_DAY_FROM", "Срок поставки"},
    {"USL_OPL", "Условия оплаты"},
    {"PREPAY_PERCENT", "Предоплата, %"},
    {"PREPAY_DAYS", "Условия оплаты"},
    {"REMAIN_DAYS", "Условия оплаты"},
    {"ADD_INFORMATION", "Доп.информация"},
    {"WAREHOUSE_NUM_REAL", "Склад"},
    {"WAREHOUSE_NUM_SYSTEM", "Склад"},
    {"NAME_ED_IZM", "Единица измерения"},
}};

}  // namespace

std::string GoodsLabel(const core::ReferenceData& data, GoodsAttribute attribute)
{
    const auto index = static_cast<std::size_t>(attribute);
    const std::string& label = data.GoodsLabels[index];
    // An empty dictionary label falls back to the built-in caption.
    return label.empty() ? DesignedGoodsCaptions[index] : label;
}

std::string FieldCaption(const core::ReferenceData& data, std::string_view key)
{
    for (const auto& [goodsKey, attribute] : GoodsKeys)
        if (goodsKey == key)
            return GoodsLabel(data, attribute);
    for (const auto& [captionKey, caption] : Captions)
        if (captionKey == key)
            return caption;
    // An unlisted key such as ID_GOOD is named as it stands.
    return std::string(key);
}

std::string RefusedFieldMessage(const core::ReferenceData& data, std::string_view key)
{
    return "Поле «" + FieldCaption(data, key) +
           "» содержит символ, который нельзя передать на биржу (# или управляющий символ). Исправьте "
           "значение!";
}

}  // namespace ardvion::entry
