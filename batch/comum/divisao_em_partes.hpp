#pragma once

#include <cstdint>
#include <limits>

namespace zumbrelo {

// A run's list cut into parts of `por_parte` files, the last perhaps shorter: part n, numbered
// from 1 as its name is, holds the files from inicio(n) up to fim(n). Every place that cuts
// the list asks this one value, made once from the limit.
class divisao_em_partes {
public:
    explicit divisao_em_partes(std::uint64_t por_parte) : por_parte_(por_parte) {}

    // The first file of part n (n ≥ 1); the end of the numbers where that lies past it, so that
    // a limit of billions cuts nothing.
    [[nodiscard]] std::uint64_t inicio(std::uint64_t n) const
    {
        constexpr std::uint64_t fim_dos_numeros = std::numeric_limits<std::uint64_t>::max();
        return n - 1 > fim_dos_numeros / por_parte_ ? fim_dos_numeros : (n - 1) * por_parte_;
    }
    [[nodiscard]] std::uint64_t fim(std::uint64_t n) const { return inicio(n + 1); }
    // The part that file i (from 0) falls in.
    [[nodiscard]] std::uint64_t parte_de(std::uint64_t i) const { return i / por_parte_ + 1; }
    // How many parts a list of `arquivos` files fills.
    [[nodiscard]] std::uint64_t quantas(std::uint64_t arquivos) const
    {
        return arquivos == 0 ? 0 : (arquivos - 1) / por_parte_ + 1;
    }

private:
    std::uint64_t por_parte_;
};

}  // namespace zumbrelo
