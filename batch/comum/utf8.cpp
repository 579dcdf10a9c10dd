/*
 * Converts between UTF-8, WTF-8, UTF-16 and code points, and makes text fit to show. Everything
 * that reads bytes goes through percorrer, which holds the validity rules; its flag decides
 * whether lone surrogates pass, as Windows names may hold them. Encoding goes through codificar,
 * which checks nothing and relies on its caller for a code point in range. Bad input gives nullopt
 * or false, except in texto_exibivel, which replaces the bad bytes.
 */
#include "utf8.hpp"

#include "plataforma.hpp"

namespace zumbrelo {

namespace {

// Hands each code point of `texto` to `ponto`, in order; false, part way, at the first
// sequence that is no UTF-8 (or WTF-8, when lone surrogates are accepted).
template <class F> bool percorrer(std::string_view texto, bool aceita_surrogates, F&& ponto)
{
    // The last code point accepted, ASCII included, so that only surrogates directly side by side
    // count as a pair.
    char32_t anterior = 0;
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto b0 = static_cast<unsigned char>(texto[i]);
        if (b0 < 0x80) {
            ponto(anterior = b0);
            ++i;
            continue;
        }
        std::size_t continuacoes;
        char32_t c;
        char32_t minimo;
        // minimo is the smallest code point that needs this many bytes; anything lower is an
        // overlong form. C0 80 decodes to 0, below 0x80, and is refused.
        if ((b0 & 0xE0) == 0xC0) { continuacoes = 1; c = b0 & 0x1F; minimo = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { continuacoes = 2; c = b0 & 0x0F; minimo = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { continuacoes = 3; c = b0 & 0x07; minimo = 0x10000; }
        else return false;
        // The lead byte and all its continuations must fit: E2 82 at the end leaves 2 bytes where
        // 2 continuations need 3, so nothing is read past the end.
        if (texto.size() - i <= continuacoes) return false;
        for (std::size_t k = 1; k <= continuacoes; ++k) {
            const auto b = static_cast<unsigned char>(texto[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < minimo || c > 0x10FFFF || (!aceita_surrogates && c >= 0xD800 && c <= 0xDFFF)) return false;
        // A high and a low surrogate side by side are one character, written in four bytes:
        // as two three-byte forms they would be a second spelling of the same name.
        if (c >= 0xDC00 && c <= 0xDFFF && anterior >= 0xD800 && anterior <= 0xDBFF) return false;
        ponto(anterior = c);
        i += continuacoes + 1;
    }
    return true;
}

std::optional<std::u32string> decodificar(std::string_view texto, bool aceita_surrogates)
{
    std::u32string saida;
    // A code point takes at least one byte, so this is enough for any input.
    saida.reserve(texto.size());
    if (!percorrer(texto, aceita_surrogates, [&](char32_t c) { saida.push_back(c); })) return std::nullopt;
    return saida;
}

void codificar(std::string& saida, char32_t c)
{
    if (c < 0x80) {
        saida += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E7 gives C3 (0xC0 | 3) and A7 (0x80 | 0x27).
        saida += static_cast<char>(0xC0 | c >> 6);
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Surrogates fall in this range too and get three bytes; wtf8_de_utf16 depends on it for
        // unpaired halves.
        saida += static_cast<char>(0xE0 | c >> 12);
        saida += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        saida += static_cast<char>(0xF0 | c >> 18);
        saida += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        saida += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::optional<std::u32string> decodificar_utf8(std::string_view texto) { return decodificar(texto, false); }

bool eh_utf8_valido(std::string_view texto)
{
    return percorrer(texto, false, [](char32_t) {});
}

std::string wtf8_de_utf16(std::u16string_view texto)
{
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        char32_t c = texto[i];
        const bool par = c >= 0xD800 && c <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 &&
                         texto[i + 1] <= 0xDFFF;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The ++i consumes the low half,
        // which would otherwise be written again by itself.
        if (par) c = 0x10000 + ((c - 0xD800) << 10) + (texto[++i] - 0xDC00);
        codificar(saida, c);
    }
    return saida;
}

std::optional<std::u16string> utf16_de_wtf8(std::string_view texto)
{
    const std::optional<std::u32string> pontos = decodificar(texto, true);
    if (!pontos) return std::nullopt;
    std::u16string saida;
    saida.reserve(pontos->size());
    for (const char32_t c : *pontos) {
        if (c < 0x10000) {
            saida += static_cast<char16_t>(c);
        } else {
            // The reverse of the sum in wtf8_de_utf16: U+1F600 less 0x10000 is 0xF600, which
            // splits into 0x3D and 0x200, hence D83D DE00.
            saida += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            saida += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return saida;
}

std::string texto_exibivel(std::string_view texto)
{
    if constexpr (em_windows) return std::string(texto);
    std::string exibivel;
    exibivel.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const auto lider = static_cast<unsigned char>(texto[i]);
        // Only a guess from the lead byte: a stray continuation byte counts as 2 here and is then
        // refused by eh_utf8_valido.
        const std::size_t tamanho = lider < 0x80 ? 1 : lider < 0xE0 ? 2 : lider < 0xF0 ? 3 : 4;
        const std::string_view sequencia = texto.substr(i, tamanho);
        if (sequencia.size() == tamanho && eh_utf8_valido(sequencia)) {
            exibivel += sequencia;
            i += tamanho;
        } else {
            exibivel += "\xEF\xBF\xBD";  // U+FFFD
            // Skips a single byte, so that good text after a bad lead survives: E9 followed by
            // "ab" becomes U+FFFD and "ab". A lone surrogate's three bytes become three U+FFFD.
            ++i;
        }
    }
    return exibivel;
}

}  // namespace zumbrelo
