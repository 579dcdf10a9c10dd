#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "processo.hpp"

namespace zumbrelo::teste {

// The variables ("NAME=value") that load the fault-injection library at `biblioteca` into a
// program, after the sanitizer's runtime where there is one (it must come first). The library
// goes by its name alone, found through LD_LIBRARY_PATH: LD_PRELOAD cuts its list at blanks,
// and the build folder's path may hold some.
inline std::vector<std::string> variaveis_de_precarga(const std::filesystem::path& biblioteca = BIBLIOTECA_INJETAR_FALHA)
{
    const std::string runtime = RUNTIME_ANTES_DA_FALHA;
    return {"LD_LIBRARY_PATH=" + biblioteca.parent_path().string(),
            "LD_PRELOAD=" + (runtime.empty() ? "" : runtime + ":") + biblioteca.filename().string()};
}

// The headless driver in a process of its own, with the fault-injection library loaded and
// `variaveis` ("NAME=value") set for it, killed if it runs past five minutes.
inline resultado_processo executar_driver_com_falha(const std::vector<std::string>& variaveis,
                                                    const std::vector<std::string>& argumentos)
{
    std::vector<std::string> comando = {"timeout", "-s", "KILL", "300", "env"};
    for (const std::string& v : variaveis_de_precarga()) comando.push_back(v);
    comando.insert(comando.end(), variaveis.begin(), variaveis.end());
    comando.push_back(CAMINHO_COMPACTAR_LOTE);
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    return executar_processo(comando);
}

}  // namespace zumbrelo::teste
