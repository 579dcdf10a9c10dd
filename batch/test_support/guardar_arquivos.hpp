#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "compactacao_paralela.hpp"
#include "escritor_zip.hpp"

namespace zumbrelo::teste {

// Stores these files into `zip` as a run of one part; returns how many went in.
inline std::uint64_t guardar_em_uma_parte(compactacao_paralela& compactacao, escritor_zip& zip,
                                          const std::vector<arquivo_lote>& arquivos)
{
    compactacao.comecar({arquivos.size(), divisao_em_partes(std::max<std::uint64_t>(arquivos.size(), 1)),
                         [&](std::uint64_t i) { return arquivos[i]; }});
    return compactacao.guardar_parte(zip);
}

inline std::uint64_t guardar_arquivos(escritor_zip& zip, const std::vector<arquivo_lote>& arquivos,
                                      unsigned trabalhadores = 1)
{
    compactacao_paralela compactacao(sistema_nativo(), trabalhadores);
    return guardar_em_uma_parte(compactacao, zip, arquivos);
}

}  // namespace zumbrelo::teste
