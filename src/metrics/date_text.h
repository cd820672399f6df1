// Local date text of a moment given in milliseconds since 1970: what the hub's `epochtohuman`
// answers and what the decoder writes in place of a numeric "timestamp".
#pragma once

#include <string_view>

#include "platform/services/value.h"

namespace metrics {

// The text for a time the date pattern cannot show (NaN, infinite, or a year outside 1 to 9999,
// such as 2^64-1 milliseconds).
inline constexpr std::string_view kUnshowableDateText = "Invalid Date";

// Milliseconds since 1970 as local date text "yyyy-MM-dd HH:mm:ss zzz"; the fraction of a second
// is dropped (toward the earlier second). The text is shared with the previous call's when both
// fall in the same second of the same zone.
platform::Text dateText(double epochtime);

}  // namespace metrics
