#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zumbrelo {

// Decodes UTF-8 strictly: overlong forms, surrogates and code points past U+10FFFF
// make it return nullopt.
[[nodiscard]] std::optional<std::u32string> decodificar_utf8(std::string_view texto);

// Windows names are UTF-16 and may hold an unpaired surrogate. They travel as WTF-8: UTF-8
// that also writes a lone surrogate in the 3-byte form, so that every name comes back the
// same. Such a name is no valid UTF-8, and the ZIP writer refuses to store it.
[[nodiscard]] std::string wtf8_de_utf16(std::u16string_view texto);
// nullopt for text that is not WTF-8.
[[nodiscard]] std::optional<std::u16string> utf16_de_wtf8(std::string_view texto);

[[nodiscard]] bool eh_utf8_valido(std::string_view texto);

// The text as it may be shown: each byte that belongs to no valid UTF-8 sequence (a Unix
// name in a legacy encoding) becomes U+FFFD. On Windows the text is WTF-8, and stays so.
[[nodiscard]] std::string texto_exibivel(std::string_view texto);

[[nodiscard]] inline bool eh_ascii(std::string_view texto)
{
    for (const char c : texto)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace zumbrelo
