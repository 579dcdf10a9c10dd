#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zumbrelo {

// Every name a run gives to what it puts in the destination folder, and the one reading of
// each: the parts, their temporary names while written aside, and the mark that holds the
// folder with its companions.

// "arquivos_compactados_parte_<numero>.zip", the number without leading zeros.
[[nodiscard]] std::string nome_zip(std::uint64_t numero);
// The number n for which `nome` is nome_zip(n), if there is one.
[[nodiscard]] std::optional<std::uint64_t> numero_da_parte(std::string_view nome);

// A temporary name for the part `nome`, made of `unico` (random): hidden from a plain listing on
// Unix, and telling a user what it is.
[[nodiscard]] std::string nome_inacabado(std::string_view nome, std::string_view unico);
// Whether `nome` is such a temporary name (or the single one that earlier versions used).
[[nodiscard]] bool eh_nome_inacabado(std::string_view nome);

// The mark that holds a destination while a run writes there.
inline constexpr std::string_view nome_marca = ".arquivos_compactados.em_uso";
// A new mark written aside, made of `unico` (random), before it replaces a killed run's.
[[nodiscard]] std::string nome_marca_inacabada(std::string_view unico);
// The file whose holder alone may replace the killed run's mark with file number `numero`.
[[nodiscard]] std::string nome_troca_da_marca(std::uint64_t numero);
// Whether `nome` is one of those two, which a killed run may leave.
[[nodiscard]] bool eh_companheira_da_marca(std::string_view nome);

}  // namespace zumbrelo
