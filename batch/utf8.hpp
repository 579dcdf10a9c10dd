#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zumbrelo {

// Decodes UTF-8 strictly: overlong forms, surrogates and code points past U+10FFFF
// make it return nullopt.
[[nodiscard]] std::optional<std::u32string> decodificar_utf8(std::string_view texto);

[[nodiscard]] inline bool eh_utf8_valido(std::string_view texto)
{
    return decodificar_utf8(texto).has_value();
}

[[nodiscard]] inline bool eh_ascii(std::string_view texto)
{
    for (const char c : texto)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace zumbrelo
