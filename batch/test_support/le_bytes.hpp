#pragma once

#include <cstdint>
#include <string>

namespace zumbrelo::teste {

// The little-endian value of `bytes` bytes at `posicao`, for checking header fields.
[[nodiscard]] inline std::uint64_t le(const std::string& dados, std::size_t posicao, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>(dados[posicao + i])} << (8 * i);
    return v;
}

}  // namespace zumbrelo::teste
