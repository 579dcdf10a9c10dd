/*
 * Walks the text once, taking a sequence's length from its lead byte and six bits from each
 * continuation byte, and gives up at the first malformed sequence.
 */
#include "utf8.hpp"

namespace zumbrelo {

std::optional<std::u32string> decodificar_utf8(std::string_view texto)
{
    std::u32string saida;
    saida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto b0 = static_cast<unsigned char>(texto[i]);
        if (b0 < 0x80) {
            saida.push_back(b0);
            ++i;
            continue;
        }
        std::size_t continuacoes;
        char32_t c;
        char32_t minimo;
        if ((b0 & 0xE0) == 0xC0) { continuacoes = 1; c = b0 & 0x1F; minimo = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { continuacoes = 2; c = b0 & 0x0F; minimo = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { continuacoes = 3; c = b0 & 0x07; minimo = 0x10000; }
        else return std::nullopt;
        // With i = 3 in a 5-byte text, 2 bytes remain, so a lead needing 2 continuations is
        // refused before any read past the end.
        if (texto.size() - i <= continuacoes) return std::nullopt;
        for (std::size_t k = 1; k <= continuacoes; ++k) {
            const auto b = static_cast<unsigned char>(texto[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        // C0 80 decodes to 0, below its minimo of 0x80, and is refused.
        if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        saida.push_back(c);
        i += continuacoes + 1;
    }
    return saida;
}

}  // namespace zumbrelo
