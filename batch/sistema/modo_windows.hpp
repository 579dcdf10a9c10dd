#pragma once

#include <cstdint>
#include <string_view>

namespace zumbrelo {

// The type and permission bits that the C runtime's _wstat64 reports for a regular file on
// Windows: readable by all, writable unless read-only, executable for .exe, .com, .bat and
// .cmd; the owner's bits copied to group and others.
[[nodiscard]] constexpr std::uint32_t modo_windows(bool somente_leitura, std::string_view nome)
{
    const auto termina_em = [nome](std::string_view extensao) {
        if (nome.size() < extensao.size()) return false;
        const std::string_view fim = nome.substr(nome.size() - extensao.size());
        for (std::size_t i = 0; i < fim.size(); ++i) {
            const char c = fim[i] >= 'A' && fim[i] <= 'Z' ? static_cast<char>(fim[i] - 'A' + 'a') : fim[i];
            if (c != extensao[i]) return false;
        }
        return true;
    };
    std::uint32_t dono = 0400;
    if (!somente_leitura) dono |= 0200;
    if (termina_em(".exe") || termina_em(".com") || termina_em(".bat") || termina_em(".cmd")) dono |= 0100;
    return 0100000 | dono | dono >> 3 | dono >> 6;
}

}  // namespace zumbrelo
