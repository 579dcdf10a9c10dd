// The number typed into the window: any bytes. Whatever is accepted must be a number by the
// rules, read here a second time in the plainest way (groups of digits split at underscores,
// the value as a digit string compared with 2^64 - 1), and nothing else may be accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numero_limite.hpp"
#include "utf8.hpp"

namespace {

#include "tabelas_unicode.inc"

bool eh_espaco(char32_t c)
{
    for (const char32_t e : espacos_brancos)
        if (e == c) return true;
    return false;
}

// '0'..'9' for a decimal digit of any script, 0 for anything else.
char digito(char32_t c)
{
    for (const char32_t zero : zeros_decimais)
        if (c >= zero && c < zero + 10) return static_cast<char>('0' + (c - zero));
    return 0;
}

std::optional<std::uint64_t> leitura_simples(std::string_view bytes)
{
    const std::optional<std::u32string> texto = zumbrelo::decodificar_utf8(bytes);
    if (!texto) return std::nullopt;
    std::size_t inicio = 0, fim = texto->size();
    while (inicio < fim && eh_espaco((*texto)[inicio])) ++inicio;
    while (fim > inicio && eh_espaco((*texto)[fim - 1])) --fim;
    std::u32string nucleo = texto->substr(inicio, fim - inicio);

    bool negativo = false;
    if (!nucleo.empty() && (nucleo[0] == U'+' || nucleo[0] == U'-')) {
        negativo = nucleo[0] == U'-';
        nucleo.erase(0, 1);
    }
    std::string digitos;
    std::size_t grupo = 0;  // digits in the current group between underscores
    for (const char32_t c : nucleo + U'_') {
        if (c == U'_') {
            if (grupo == 0) return std::nullopt;
            grupo = 0;
        } else if (const char d = digito(c)) {
            digitos += d;
            ++grupo;
        } else {
            return std::nullopt;
        }
    }
    if (digitos.empty() || digitos.size() > 4300) return std::nullopt;
    digitos.erase(0, digitos.find_first_not_of('0'));
    if (negativo || digitos.empty()) return std::nullopt;
    const std::string maximo = "18446744073709551615";
    if (digitos.size() > maximo.size() || (digitos.size() == maximo.size() && digitos > maximo))
        return UINT64_MAX;
    return std::stoull(digitos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    if (zumbrelo::interpretar_limite(texto) != leitura_simples(texto)) std::abort();
    return 0;
}
