#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zumbrelo {

// Reads the files-per-archive number typed by the user (UTF-8 text).
//
// Accepted: white space around (including the Unicode spaces), one optional sign, then
// decimal digits of any script with single underscores allowed between two digits, at
// most 4300 digits in all (leading zeros count). The number must be above 0. There is no
// upper bound: a number past 64 bits comes back as UINT64_MAX, which is more than any
// count of files. Anything else, or text that isn't valid UTF-8, gives nullopt.
[[nodiscard]] std::optional<std::uint64_t> interpretar_limite(std::string_view texto);

}  // namespace zumbrelo
