#pragma once

#include <cstdint>
#include <vector>

#include "compactacao_paralela.hpp"
#include "escritor_zip.hpp"

namespace zumbrelo::teste {

// Stores these files into `zip` as one batch, the way the run does; returns how many went in.
inline std::uint64_t guardar_arquivos(escritor_zip& zip, const std::vector<arquivo_lote>& arquivos,
                                      unsigned trabalhadores = 1)
{
    compactacao_paralela compactacao(sistema_nativo(), trabalhadores);
    return compactacao.guardar(zip, arquivos.size(), [&](std::uint64_t i) { return arquivos[i]; });
}

}  // namespace zumbrelo::teste
