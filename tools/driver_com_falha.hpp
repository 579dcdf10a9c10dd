#pragma once

#include <string>
#include <vector>

#include "processo.hpp"

namespace zumbrelo::teste {

// The headless driver in a process of its own, with the fault-injection library loaded and
// `variaveis` ("NAME=value") set for it, killed if it runs past five minutes.
inline resultado_processo executar_driver_com_falha(const std::vector<std::string>& variaveis,
                                                    const std::vector<std::string>& argumentos)
{
    std::vector<std::string> comando = {"timeout", "-s", "KILL", "300", "env",
                                        std::string("LD_PRELOAD=") + PRECARGA_INJETAR_FALHA};
    comando.insert(comando.end(), variaveis.begin(), variaveis.end());
    comando.push_back(CAMINHO_COMPACTAR_LOTE);
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    return executar_processo(comando);
}

}  // namespace zumbrelo::teste
