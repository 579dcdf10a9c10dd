#pragma once

// Record signatures and sizes and the ZIP64 rules of the archives, after PKWARE's APPNOTE.
// All fields are little-endian; the writer lays them out in the APPNOTE's order.

#include <cstdint>
#include <optional>
#include <vector>

#include "data_hora.hpp"
#include "plataforma.hpp"

namespace zumbrelo {

using bytes = std::vector<std::uint8_t>;

inline void put_le16(bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_le32(bytes& b, std::uint32_t v)
{
    put_le16(b, static_cast<std::uint16_t>(v));
    put_le16(b, static_cast<std::uint16_t>(v >> 16));
}
inline void put_le64(bytes& b, std::uint64_t v)
{
    put_le32(b, static_cast<std::uint32_t>(v));
    put_le32(b, static_cast<std::uint32_t>(v >> 32));
}
// The same, over bytes already there at `em`.
inline void put_le32_em(bytes& b, std::size_t em, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i) b[em + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The little-endian value of the `tamanho` bytes at `em`.
[[nodiscard]] inline std::uint32_t ler_le(const bytes& b, std::size_t em, std::size_t tamanho)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < tamanho; ++i) v |= std::uint32_t{b[em + i]} << (8 * i);
    return v;
}

namespace cabecalho_local {
inline constexpr std::uint32_t assinatura = 0x04034b50;
}

namespace registro_central {
inline constexpr std::uint32_t assinatura = 0x02014b50;
}

namespace fim_diretorio {
inline constexpr std::uint32_t assinatura = 0x06054b50;
}

namespace fim_diretorio_zip64 {
inline constexpr std::uint32_t assinatura = 0x06064b50;
inline constexpr std::size_t tamanho_fixo = 56;  // its size field counts what follows it: 56 - 12
}  // namespace fim_diretorio_zip64

namespace localizador_zip64 {
inline constexpr std::uint32_t assinatura = 0x07064b50;
}

inline constexpr std::uint16_t metodo_deflate = 8;
inline constexpr std::uint16_t flag_nome_utf8 = 0x0800;  // general-purpose bit 11
inline constexpr std::uint16_t versao_padrao = 20;       // 2.0: Deflate
inline constexpr std::uint16_t versao_zip64 = 45;        // 4.5: ZIP64 extensions
inline constexpr std::uint16_t tag_extra_zip64 = 0x0001;
inline constexpr std::uint16_t tamanho_extra_zip64_local = 16;  // both sizes, 8 bytes each

inline constexpr std::uint16_t sistema_anfitriao = em_windows ? 0 : 3;  // MS-DOS and Windows, or Unix

// Values above this go to a ZIP64 field; a 32-bit field that moved reads 0xFFFFFFFF. Not
// 0xFFFFFFFF itself: some readers take these fields as signed 32-bit values.
inline constexpr std::uint64_t limite_zip64 = 2'147'483'647;
inline constexpr std::uint64_t limite_entradas = 65'535;
inline constexpr std::uint32_t marca_zip64_32 = 0xFFFFFFFF;
inline constexpr std::uint16_t marca_zip64_16 = 0xFFFF;

// Decided before any byte is compressed: the file's size × 1.05 leaves room for
// Deflate's worst case. The same as tamanho > limite / 1.05, in whole numbers.
[[nodiscard]] constexpr bool local_precisa_zip64(std::uint64_t tamanho_arquivo)
{
    return tamanho_arquivo > limite_zip64 * 100 / 105;
}

// Whether the central record moves both sizes into its ZIP64 field.
[[nodiscard]] constexpr bool central_precisa_zip64_tamanhos(std::uint64_t original, std::uint64_t comprimido)
{
    return original > limite_zip64 || comprimido > limite_zip64;
}

// Whether the central record moves the local header's offset into its ZIP64 field.
[[nodiscard]] constexpr bool central_precisa_zip64_deslocamento(std::uint64_t deslocamento_local)
{
    return deslocamento_local > limite_zip64;
}

// Whether the ZIP64 end record and its locator precede the end record.
[[nodiscard]] constexpr bool fim_precisa_zip64(std::uint64_t entradas, std::uint64_t deslocamento_diretorio,
                                               std::uint64_t tamanho_diretorio)
{
    return entradas > limite_entradas || deslocamento_diretorio > limite_zip64 || tamanho_diretorio > limite_zip64;
}

struct data_hora_dos {
    std::uint16_t hora;  // hour << 11 | minute << 5 | second / 2
    std::uint16_t data;  // (year - 1980) << 9 | month << 5 | day
};

// MS-DOS time fields for a local calendar time; nullopt for a year outside 1980..2107.
[[nodiscard]] constexpr std::optional<data_hora_dos> para_data_hora_dos(const data_hora& t)
{
    if (t.ano < 1980 || t.ano > 2107) return std::nullopt;
    return data_hora_dos{
        static_cast<std::uint16_t>(t.hora << 11 | t.minuto << 5 | t.segundo / 2),
        static_cast<std::uint16_t>((t.ano - 1980) << 9 | t.mes << 5 | t.dia),
    };
}

}  // namespace zumbrelo
