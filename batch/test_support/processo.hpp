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

// `argumentos` run as the user and group `id`, without other groups (setpriv).
[[nodiscard]] std::vector<std::string> como_usuario(unsigned id, const std::vector<std::string>& argumentos);
// Whether this process may run programs as another user: only root may, where setpriv works.
[[nodiscard]] bool pode_trocar_de_usuario();

}  // namespace zumbrelo::teste
