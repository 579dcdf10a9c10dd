#pragma once

#include <string>
#include <vector>

namespace zumbrelo::teste {

struct resultado_processo {
    int status;          // exit status, or 128 + signal; 127 when the program can't be started
    std::string saida;   // standard output and standard error together
};

// Runs a program found on PATH with these arguments (no shell involved) and waits for it.
[[nodiscard]] resultado_processo executar_processo(const std::vector<std::string>& argumentos);

[[nodiscard]] bool programa_existe(const std::string& nome);

}  // namespace zumbrelo::teste
