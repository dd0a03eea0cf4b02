#pragma once

#include "core/date_time.h"

#include <string_view>

// Reading the numbers and date-times that the trading service sends as text.
namespace ardvion::core {

// An integer field: leading blanks, an optional sign and decimal digits that fit
// in an int. Anything else (an empty text, trailing blanks or letters, a decimal
// point, hexadecimal, an overflow) gives `defaultValue`.
int ReadInt(std::string_view text, int defaultValue = 0);

// A date-time in the services' form "dd/mm/yyyy hh:nn:ss": day and month of one
// or two digits, a four-digit year, then optionally blanks and a time of day
// "h:nn", "h:nn:ss" or "h:nn:ss.zzz"; blanks may surround the whole. Anything
// else, and a day or time that does not exist, gives no date (0).
DateTime ReadServiceDateTime(std::string_view text);

}  // namespace ardvion::core
