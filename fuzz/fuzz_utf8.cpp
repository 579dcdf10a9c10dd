// UTF-8 and the WTF-8 that carries Windows names: any bytes, and the same bytes read as
// UTF-16 units. What decodes must encode back to the very same bytes; every UTF-16 text,
// lone surrogates included, must come back unit for unit; refusals must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utf8.hpp"

namespace {

std::string codificar_utf8(const std::u32string& texto)
{
    std::string saida;
    for (const char32_t c : texto) {
        if (c < 0x80) {
            saida += static_cast<char>(c);
        } else if (c < 0x800) {
            saida += static_cast<char>(0xC0 | c >> 6);
            saida += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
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
    return saida;
}

void exigir(bool condicao)
{
    if (!condicao) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);

    const auto utf8 = zumbrelo::decodificar_utf8(bytes);
    if (utf8) {
        exigir(codificar_utf8(*utf8) == bytes);
        for (const char32_t c : *utf8) exigir(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
    }
    const auto utf16 = zumbrelo::utf16_de_wtf8(bytes);
    if (utf8) exigir(utf16.has_value());  // UTF-8 is WTF-8
    if (utf16) exigir(zumbrelo::wtf8_de_utf16(*utf16) == bytes);

    std::u16string unidades(tamanho / 2, u'\0');
    for (std::size_t i = 0; i < unidades.size(); ++i)
        unidades[i] = static_cast<char16_t>(dados[2 * i] | dados[2 * i + 1] << 8);
    const std::string wtf8 = zumbrelo::wtf8_de_utf16(unidades);
    exigir(zumbrelo::utf16_de_wtf8(wtf8) == unidades);
    bool sem_substitutos_soltos = true;
    for (std::size_t i = 0; i < unidades.size(); ++i) {
        const char16_t u = unidades[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < unidades.size() && unidades[i + 1] >= 0xDC00 &&
            unidades[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            sem_substitutos_soltos = false;
        }
    }
    exigir(zumbrelo::eh_utf8_valido(wtf8) == sem_substitutos_soltos);
    return 0;
}
