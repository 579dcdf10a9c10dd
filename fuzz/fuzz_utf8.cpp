// UTF-8 and the WTF-8 that carries Windows names: any bytes, and the same bytes read as
// UTF-16 units. What decodes must have used each code point's shortest form and encode back
// to the very same bytes; every UTF-16 text, lone surrogates included, must come back unit
// for unit; and refusals must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utf8.hpp"

namespace {

void exigir(bool condicao)
{
    if (!condicao) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);

    const auto utf8 = zumbrelo::decodificar_utf8(bytes);
    const auto utf16 = zumbrelo::utf16_de_wtf8(bytes);
    if (utf8) {
        // Each code point took exactly its shortest form's bytes, and as many UTF-16 units.
        std::size_t bytes_esperados = 0, unidades_esperadas = 0;
        for (const char32_t c : *utf8) {
            exigir(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
            bytes_esperados += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            unidades_esperadas += c < 0x10000 ? 1 : 2;
        }
        exigir(bytes_esperados == bytes.size());
        exigir(utf16.has_value() && utf16->size() == unidades_esperadas);  // UTF-8 is WTF-8
    }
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
