#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zumbrelo::teste {

// WCAG 2's contrast ratio of two sRGB colours given as 0x00RRGGBB: from 1 (the same) to 21
// (black on white); 3 is the least for a focus indicator and large text, 4.5 for text.
[[nodiscard]] inline double contraste(std::uint32_t a, std::uint32_t b)
{
    const auto luminancia = [](std::uint32_t cor) {
        const auto canal = [](std::uint32_t v) {
            const double c = v / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * canal(cor >> 16 & 0xFF) + 0.7152 * canal(cor >> 8 & 0xFF) + 0.0722 * canal(cor & 0xFF);
    };
    const double la = luminancia(a), lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace zumbrelo::teste
