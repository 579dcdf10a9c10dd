#pragma once

#include <compare>
#include <cstdint>

namespace zumbrelo {

// Where a piece of a batch begins: a file, and a block of it. The order of these is the order
// of the archive.
struct posicao_lote {
    std::uint64_t arquivo = 0;
    std::uint64_t bloco = 0;
    auto operator<=>(const posicao_lote&) const = default;
};

}  // namespace zumbrelo
