#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zumbrelo::teste {

// One entry as both of its headers describe it, with its data inflated.
struct entrada_lida {
    std::string nome;
    std::uint16_t versao_criadora = 0;    // central record, host byte included
    std::uint16_t versao_necessaria = 0;  // central record
    std::uint16_t versao_necessaria_local = 0;
    std::uint16_t flags = 0;
    std::uint16_t hora_dos = 0;
    std::uint16_t data_dos = 0;
    std::uint32_t crc = 0;
    std::uint64_t comprimido = 0;
    std::uint64_t original = 0;
    std::uint16_t atributos_internos = 0;
    std::uint32_t atributos_externos = 0;
    std::uint64_t deslocamento_local = 0;
    bool zip64_local = false;        // the local header carries a ZIP64 field
    bool zip64_central = false;      // the central record carries a ZIP64 field
    std::vector<std::uint8_t> dados_comprimidos;
    std::string conteudo;  // the inflated data, kept only up to 64 MiB
};

struct zip_lido {
    std::vector<entrada_lida> entradas;
    bool fim_zip64 = false;  // a ZIP64 end record and locator precede the end record
};

// A strict reader: the archive must be exactly local headers with their data, back to back,
// then the central directory, then (ZIP64 end record and locator and) the end record, with
// nothing between or after; every central record must agree with its local header; every
// entry must inflate to its size and CRC. Throws std::runtime_error naming the first fault.
[[nodiscard]] zip_lido ler_zip(const std::vector<std::uint8_t>& arquivo);
[[nodiscard]] zip_lido ler_zip(const std::filesystem::path& caminho);

// The entries' names, in the archive's order.
[[nodiscard]] std::vector<std::string> nomes_das_entradas(const zip_lido& zip);

}  // namespace zumbrelo::teste
