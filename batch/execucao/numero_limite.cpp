/*
 * Turns typed text into a positive count: the text is decoded to code points, blanks and one sign
 * are cut from the ends, and a single loop checks and accumulates the rest. Both character lookups
 * are binary searches, so their tables must stay in ascending order.
 */
#include "numero_limite.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "utf8.hpp"

namespace zumbrelo {
namespace {

#include "tabelas_unicode.inc"

constexpr std::size_t maximo_digitos = 4300;

bool eh_espaco(char32_t c)
{
    return std::binary_search(std::begin(espacos_brancos), std::end(espacos_brancos), c);
}

// The digit's value 0..9, or -1 when c isn't a decimal digit.
int valor_digito(char32_t c)
{
    // Finds the last zero not above c; the distance from it is the value: U+0663 lands on U+0660
    // and gives 3.
    const auto depois = std::upper_bound(std::begin(zeros_decimais), std::end(zeros_decimais), c);
    if (depois == std::begin(zeros_decimais)) return -1;
    const char32_t distancia = c - *(depois - 1);
    return distancia < 10 ? static_cast<int>(distancia) : -1;
}

}  // namespace

std::optional<std::uint64_t> interpretar_limite(std::string_view texto)
{
    const std::optional<std::u32string> decodificado = decodificar_utf8(texto);
    if (!decodificado) return std::nullopt;
    std::u32string_view resto = *decodificado;

    while (!resto.empty() && eh_espaco(resto.front())) resto.remove_prefix(1);
    while (!resto.empty() && eh_espaco(resto.back())) resto.remove_suffix(1);

    bool negativo = false;
    if (!resto.empty() && (resto.front() == U'+' || resto.front() == U'-')) {
        negativo = resto.front() == U'-';
        resto.remove_prefix(1);
    }

    constexpr std::uint64_t maximo = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t valor = 0;
    std::size_t digitos = 0;
    // Starting false refuses a leading underscore, and clearing it after each one refuses a
    // doubled one.
    bool anterior_eh_digito = false;
    for (const char32_t c : resto) {
        if (c == U'_') {
            if (!anterior_eh_digito) return std::nullopt;
            anterior_eh_digito = false;
            continue;
        }
        const int d = valor_digito(c);
        if (d < 0 || ++digitos > maximo_digitos) return std::nullopt;
        const auto du = static_cast<std::uint64_t>(d);
        // Tests before multiplying, so nothing wraps: at 1844674407370955161, a 5 still fits
        // exactly while a 6 saturates. Once at maximo it stays there, yet later characters are
        // still checked.
        valor = valor > (maximo - du) / 10 ? maximo : valor * 10 + du;
        anterior_eh_digito = true;
    }
    if (!anterior_eh_digito) return std::nullopt;  // no digit at all, or a trailing underscore
    if (negativo || valor == 0) return std::nullopt;
    return valor;
}

}  // namespace zumbrelo
