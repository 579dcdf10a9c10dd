#pragma once

#include <string>

#include "utf8.hpp"

namespace zumbrelo {

// Win32 speaks UTF-16; the rest of the program UTF-8 (WTF-8 for names that need it).
[[nodiscard]] inline std::wstring largo(const std::string& texto)
{
    const std::u16string utf16 = utf16_de_wtf8(texto).value_or(u"");
    return {utf16.begin(), utf16.end()};
}

[[nodiscard]] inline std::string estreito(const std::wstring& texto)
{
    return wtf8_de_utf16(std::u16string(texto.begin(), texto.end()));
}

}  // namespace zumbrelo
